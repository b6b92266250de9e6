#pragma once
// What the main window reads from the catalogue: the class tree, the search
// list and where a media item lies. The data module serves it; tests give
// the window a catalogue of their own.
#include <cstdint>
#include <string>
#include <vector>

#include "data/catalog_model.h"
#include "data/search_index.h"

namespace zandrel {

class TdmeDatabase;

class CatalogService {
public:
    virtual ~CatalogService() = default;

    // As BuildCatalogTree, FillSearchList and LookupMediaLocation do, with
    // their errors.
    virtual void buildTree(CatalogNode& tree) = 0;
    virtual void search(std::vector<SearchItem>& list, const std::string& keyword) = 0;
    // As FillFuzzySearchList: the documented matches first, then the entries
    // found only through their search keys. A catalogue without keys gives
    // the documented matches alone.
    virtual void searchWithKeys(std::vector<SearchItem>& list, const std::string& keyword) { search(list, keyword); }
    virtual bool lookupMedia(std::int32_t RefNo, std::string& SerialNo, std::int32_t& BeginP, std::int32_t& EndP) = 0;
};

// The catalogue of a data module, read through its one query.
class DataModuleCatalog final : public CatalogService {
public:
    explicit DataModuleCatalog(TdmeDatabase& database) : database_(database) {}

    void buildTree(CatalogNode& tree) override;
    void search(std::vector<SearchItem>& list, const std::string& keyword) override;
    void searchWithKeys(std::vector<SearchItem>& list, const std::string& keyword) override;
    bool lookupMedia(std::int32_t RefNo, std::string& SerialNo, std::int32_t& BeginP, std::int32_t& EndP) override;

private:
    TdmeDatabase& database_;
    // Built at the first search that uses them, never at start-up: the
    // window must not wait for them.
    SearchKeyIndex searchKeys_;
};

} // namespace zandrel
