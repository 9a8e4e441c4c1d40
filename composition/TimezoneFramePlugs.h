#pragma once

// Gives the node property pages the timezone frames of the schedules.
void PlugTimezoneFrames();
