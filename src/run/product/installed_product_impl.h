// Inside the installed-product detection: the cache CollectProductInfos fills, which tests
// empty again.
#pragma once

#include <map>
#include <string>

#include "run/product/product_info.h"

std::map<std::string, ProductInfo>& CollectedProductInfos();
