#include "mbemain.h"

void MBEMain::SetupProgramPanel() {}
int MBEMain::AddHeader(QGridLayout *, int, int column, int, int columnSpan, const QString &,
                       const QString &)
{
    return column + columnSpan;
}
void MBEMain::ShowRepCount() {}
void MBEMain::CopyLine(aLine *, aLine *) {}
int MBEMain::SenderLine()
{
    return -1;
}
void MBEMain::APStart() {}
void MBEMain::APPause() {}
void MBEMain::APOneTick() {}
void MBEMain::APCopy() {}
void MBEMain::APCut() {}
void MBEMain::APPasteUp() {}
void MBEMain::APPasteDown() {}
void MBEMain::APUndo() {}
void MBEMain::APLoad() {}
void MBEMain::APSave() {}
void MBEMain::APClear() {}
void MBEMain::APCheck() {}
void MBEMain::APLoadProg(QString) {}
void MBEMain::APSaveProg(QString) {}
