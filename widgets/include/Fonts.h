#pragma once

// Maps the font names of the windows ("宋体", "黑体", "Tahoma") to installed fonts, so that the
// windows look as designed. Called once after the application object exists.
void installFontSubstitutions();
