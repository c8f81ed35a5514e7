#pragma once
// A previewed job saved as a file set and read back: the data file as "<base>.pgv", its
// page form as "<base>.pgf", each form its records name as "<base>_FORMAT-n.pgf" and
// each image as "<base>_<image name>", the records rewritten to name the copies; and the
// header values of a saved job. Carries: SavePreviewJob, ReadSavedJob.

#include <QString>

struct TPPgvDEF;

// Saves the job into dir under base; throws std::runtime_error naming the file that
// could not be read or written. Files already there are replaced whole.
void SavePreviewJob(const QString& dataFile, const QString& formFile, const QString& dir, const QString& base);

// A saved job's file names and header values.
struct SavedJob
{
    QString DataFile;
    QString FormFile;
    int PaperSize = 9;
    int OutputPaper = 9;
    int Orientation = 0;
    int TopMargin = 0;
    int LeftMargin = 0;
    int NetColor1 = 0;
    int NetColor2 = 0;
    int UserColor1 = 0;
    int UserColor2 = 0;
    bool FormPrint = false;
};

enum class SavedJobRead { Ok, NotAJob, FormMissing };
SavedJobRead ReadSavedJob(const QString& path, SavedJob& job);
