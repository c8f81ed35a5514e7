#pragma once
// Why a library the program loads at its first call cannot be used: a sentence that names
// the library and gives the loader's reason or the functions it lacks, for the error log and
// the operator's message of the road that needed it; empty when the library is loaded (and,
// for the database client, has every function the program calls). Each loads its library
// when no call has yet.

#include <QString>

QString CurlLibraryFailure();
QString ZipLibraryFailure();
QString FbClientLibraryFailure();
// Whether the database client's load has been tried, without loading it.
bool FbClientLibrarySettled();
// Loads the database client on a thread of its own (once), so that no thread that keeps a
// window answering waits for a slow disk or a slow library's initialisation.
void StartFbClientLibraryLoad();
// Whether a load the process started is still under way: the dynamic loader's lock is held
// meanwhile, and the process's exit handlers would wait for it.
bool FbClientLibraryLoading();
