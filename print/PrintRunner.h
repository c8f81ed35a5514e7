#pragma once
// What TPagivent hands a finished job to: the preview window and the printing run.
// The engine's own runner shows its preview window and prints; tests install a fake.

struct TPPgvDEF;

class PrintRunner
{
public:
    virtual ~PrintRunner() = default;
    // The preview window's outcome: -1 previous form, 0 closed, 1 next form or plain close.
    virtual int Preview(TPPgvDEF& def) = 0;
    // True when the printing run completed.
    virtual bool Print(TPPgvDEF& def) = 0;
};

// The installed runner (not owned), else the engine's own.
PrintRunner* CurrentPrintRunner();
// nullptr goes back to the engine's own runner.
void SetPrintRunner(PrintRunner* runner);
