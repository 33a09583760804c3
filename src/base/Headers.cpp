// Every header of the library compiles on its own.
#include "base/Compare.h"
#include "base/Convert.h"
#include "base/DateTime.h"
#include "base/Error.h"
#include "base/Locale.h"
#include "base/Text.h"
#include "base/Variant.h"
