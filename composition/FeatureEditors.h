#pragma once

// Gives the core's editor registry the feature folders' editors and dialogs.
void RegisterFeatureEditors();
