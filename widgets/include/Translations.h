#pragma once

// Loads Qt's own translations of its boxes and dialogs ("OK", "Yes", "Open", "File name:") into
// Chinese, as the rest of the programs speak: the user's Chinese locale when the user's locale is
// a Chinese one (zh_TW reads 確定), Simplified Chinese otherwise. Called once after the
// application object exists. Without the translation files the boxes stay as Qt writes them.
void installQtTranslations();
