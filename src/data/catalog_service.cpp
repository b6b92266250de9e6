/*
 * Serves the catalogue to the main window from a data module: each method passes its arguments
 * straight to the matching catalogue routine along with the module's one query, so every call
 * shares that query object and lets its errors through.
 */
#include "data/catalog_service.h"

#include "data/catalog_queries.h"
#include "data/database.h"

namespace zandrel {

void DataModuleCatalog::buildTree(CatalogNode& tree)
{
    BuildCatalogTree(tree, database_.query());
}

void DataModuleCatalog::search(std::vector<SearchItem>& list, const std::string& keyword)
{
    FillSearchList(list, keyword, database_.query());
}

void DataModuleCatalog::searchWithKeys(std::vector<SearchItem>& list, const std::string& keyword)
{
    FillFuzzySearchList(list, keyword, database_.query(), searchKeys_);
}

bool DataModuleCatalog::lookupMedia(std::int32_t RefNo, std::string& SerialNo, std::int32_t& BeginP,
                                    std::int32_t& EndP)
{
    return LookupMediaLocation(database_.query(), RefNo, SerialNo, BeginP, EndP);
}

} // namespace zandrel
