// Inside the installed-product detection: the cache CollectProductInfos fills, which tests
// empty again.
#pragma once

#include <map>
#include <string>

#include "setup_base/product/product_info.h"

std::map<std::string, ProductInfo>& CollectedProductInfos();
