// Message-catalog lookups in the tessary domain.  Every user-visible text
// goes through _() when it is printed; N_() marks a text for translation
// where it is stored, so the lookup happens later.  File names, labels and
// option arguments are never passed through these.
#pragma once

#include <libintl.h>

#define _(text) gettext(text)
#define N_(text) text
