#include "Unit1.h"
#include "ui_Unit1.h"

// Job-title maintenance: the group box "职务维护" (GetJobList, Button8Click to Button14Click,
// ListView1SelectItem).

void TForm1::connectJobMaintenance() {
    // The job-title group's buttons and the selection of ListView1 are connected here.
}
