#pragma once
// A file or folder of the database server that its file routines cannot look at: it lies
// outside the folders their roots file (qxfileops.conf) names, behind a link leading outside
// them, or in a folder the server's account may not search. Nothing can be said of it from
// here, so a check or an operation on it fails with this instead of answering "not there";
// the text tells the operator the folder and what the server's settings must cover.
// Carries: EServerFileReach, EndAtUnreachable.

#include <QString>

#include <stdexcept>

class EServerFileReach : public std::runtime_error
{
public:
    explicit EServerFileReach(const QString& path);
    // Shows the text to the operator.
    void Tell() const;
};

// Runs a road of the program; one that meets a folder the routines cannot reach ends there,
// the operator told, and gives `failed`.
template <class Road, class Result>
Result EndAtUnreachable(Road&& road, Result failed)
{
    try {
        return road();
    } catch (const EServerFileReach& e) {
        e.Tell();
        return failed;
    }
}
