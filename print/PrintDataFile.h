#pragma once
// The entries of the printing run: a whole job (after the print dialog when the job
// asks for it) or one page of it. Both prepare the current printer from the job's
// record and run the progress dialog, which prints; neither raises.
// Carries: PrintDataFile, PrintCurrentPage.

struct TPPgvDEF;

// -1 when every page was printed, else 0 (refused, cancelled, failed, or shown in
// the preview because printing is not allowed).
int PrintDataFile(TPPgvDEF& def);
// The page alone, in the given orientation; -1 when printed, else 0.
int PrintCurrentPage(TPPgvDEF& def, int page, int orientation);
