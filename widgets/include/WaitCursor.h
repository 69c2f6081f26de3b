#pragma once

// The wait cursor over the whole program while a slow step runs; gone when the object goes or
// release() is called, so that no message box is ever shown under it.
class WaitCursor {
public:
    WaitCursor();
    ~WaitCursor();
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;

    void release();

private:
    bool shown_ = true;
};
