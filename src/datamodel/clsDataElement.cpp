#include "datamodel/clsDataElement.h"
