#include "datamodel/ElementFactory.h"
