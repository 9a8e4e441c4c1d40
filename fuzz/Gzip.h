#pragma once

#include <QByteArray>

// bytes as gzip writes them: a compressed drawing, for the seeds.
QByteArray Gzip(const QByteArray& bytes);
