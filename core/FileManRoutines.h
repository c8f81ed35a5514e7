#pragma once
// The file-manager database's own FILEOPERATION, through which a system database on a server
// is put in place while it is shut down. A file-manager database made before the procedure
// belonged to it lacks it: the system version-up declares it there, and a restore asks for it
// before it writes anything.
// Carries: FileManDeclaresFileOperation, DeclareFileManFileOperation.
// Database errors pass to the caller as exceptions.

class FbTransaction;

// Whether the connected file-manager database declares FILEOPERATION.
bool FileManDeclaresFileOperation(FbTransaction& tr);

// Declares FILEOPERATION in the file-manager database of `fileMan` (its connected database's
// transaction, idle), as a new one has it, when it is missing; one that has it is left as it is.
void DeclareFileManFileOperation(FbTransaction& fileMan);
