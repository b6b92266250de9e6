/*
 * Serves the catalogue from fields the test sets: the tree and search callbacks run only when they
 * are set, and media lookups read the rows map.
 */
#include "fake_catalog.h"

namespace testsupport {

void FakeCatalog::buildTree(zandrel::CatalogNode& tree)
{
    if (fillTree)
        fillTree(tree);
}

void FakeCatalog::search(std::vector<zandrel::SearchItem>& list, const std::string& keyword)
{
    if (fillSearch)
        fillSearch(list, keyword);
}

bool FakeCatalog::lookupMedia(std::int32_t RefNo, std::string& SerialNo, std::int32_t& BeginP, std::int32_t& EndP)
{
    ++lookups;
    // A lookup is counted even when failing is set. A RefNo with no row still returns true and
    // leaves the outputs untouched.
    if (failing)
        return false;
    const auto it = rows.find(RefNo);
    if (it != rows.end()) {
        SerialNo = it->second.SerialNo;
        BeginP = it->second.BeginP;
        EndP = it->second.EndP;
    }
    return true;
}

zandrel::media::MediaLookup FakeCatalog::lookup()
{
    return [this](std::int32_t refNo, std::string& serialNo, std::int32_t& beginP, std::int32_t& endP) {
        return lookupMedia(refNo, serialNo, beginP, endP);
    };
}

} // namespace testsupport
