#include "Unit1.h"
#include "ui_Unit1.h"

// Staff maintenance: the group box "人员维护" (GetwkList, Button15Click to Button22Click,
// ListView2SelectItem).

void TForm1::connectStaffMaintenance() {
    // The staff group's buttons and the selection of ListView2 are connected here.
}
