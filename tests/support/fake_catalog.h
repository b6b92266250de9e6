#pragma once
// A catalogue for tests that need no database: the tree and the search
// list as the test makes them, media rows by reference number.
#include "data/catalog_service.h"
#include "media/decode_flash_file.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace testsupport {

class FakeCatalog : public zandrel::CatalogService {
public:
    struct Location {
        std::string SerialNo;
        std::int32_t BeginP = 0;
        std::int32_t EndP = 0;
    };

    // Empty: the tree keeps only its root, a search finds nothing.
    std::function<void(zandrel::CatalogNode& root)> fillTree;
    std::function<void(std::vector<zandrel::SearchItem>& list, const std::string& keyword)> fillSearch;
    // The media rows; a RefNo without one is looked up and not found.
    std::map<std::int32_t, Location> rows;
    // Every lookup fails, as when the catalogue cannot be read.
    bool failing = false;
    int lookups = 0;

    void buildTree(zandrel::CatalogNode& tree) override;
    void search(std::vector<zandrel::SearchItem>& list, const std::string& keyword) override;
    bool lookupMedia(std::int32_t RefNo, std::string& SerialNo, std::int32_t& BeginP, std::int32_t& EndP) override;

    // lookupMedia as the function TDecodeFlashFile takes; the catalogue
    // must outlive it.
    zandrel::media::MediaLookup lookup();
};

} // namespace testsupport
