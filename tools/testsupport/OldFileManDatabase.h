#pragma once
// For tests: a file-manager database as installations made it before FILEOPERATION belonged
// to it (its table and the two transfer functions only), made by isql as a new one is.
// Carries: CreateOldFileManDatabase.

#include <QString>

// Creates the database at `path`; throws std::runtime_error when isql fails.
void CreateOldFileManDatabase(const QString& path);
