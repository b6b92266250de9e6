// TfrmMain: the class tree, the keyword search and the Back/Forward history.
#include "app/dialogs.h"
#include "app/image_list.h"
#include "app/main_window.h"
#include "data/catalog_service.h"

#include <QAction>
#include <QLineEdit>
#include <QTabWidget>
#include <QTreeWidget>

#include <optional>

namespace zandrel::app {

namespace {

// What a tree node or list item carries besides its caption.
constexpr int RefNoRole = Qt::UserRole;        // entries: their RefNo
// Only class nodes get this role; entries and the root never carry it.
constexpr int ClassKeyRole = Qt::UserRole + 1; // class nodes: their class key
// The history keeps this serial rather than the item, so an entry whose item was cleared away is
// simply not found later.
constexpr int SerialRole = Qt::UserRole + 2;   // every node and item: its serial

// Tab indexes of PageControl1; history Kind 0 goes with the tree page and Kind 1 with the search
// page.
constexpr int TreePage = 0;
constexpr int SearchPage = 1;

// Blanks and control characters at either end do not count.
QString trimBlanks(const QString& text)
{
    // Example: "\t US dollar \r\n" leaves begin at 'U' and end just after 'r', giving "US dollar";
    // a text of only blanks gives an empty string.
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text.at(begin).unicode() <= 0x20)
        ++begin;
    while (end > begin && text.at(end - 1).unicode() <= 0x20)
        --end;
    return text.mid(begin, end - begin);
}

// Every item made here gets a serial of at least 1, as the counter is incremented before use; an
// item without one would read as 0.
std::uint64_t serialOf(const QTreeWidgetItem* item)
{
    return item->data(0, SerialRole).toULongLong();
}

// Walks every item depth-first, collapsed children included, so the cost grows with the view's
// size; null when the item is gone, e.g. after a new search or a rebuilt tree.
QTreeWidgetItem* findBySerial(QTreeWidget* view, std::uint64_t serial)
{
    for (QTreeWidgetItemIterator it(view); *it; ++it) {
        if (serialOf(*it) == serial)
            return *it;
    }
    return nullptr;
}

QString emptyKeywordText()
{
    return TfrmMain::tr("No keyword has been entered yet. First enter keywords of the samples you are looking "
                        "for (to find every sample of “US dollar 100”, for instance, enter the keyword “US dollar”, "
                        "the keyword “100”, or “US dollar 100”), then click this button to search.")
        + QStringLiteral("\r\n\r\n") + TfrmMain::tr("Enter keywords of the samples you are looking for, then search!");
}

QString notFoundText(const QString& keyword)
{
    return TfrmMain::tr("No samples match the keyword “%1”. Enter other keywords of the samples you are looking "
                        "for (to find every sample of “US dollar 100”, for instance, enter the keyword “US dollar”, "
                        "the keyword “100”, or “US dollar 100”), then click this button to search.")
               .arg(keyword)
        + QStringLiteral("\r\n\r\n") + TfrmMain::tr("Enter other keywords, then search again!");
}

} // namespace

// ---------------------------------------------------------------- class tree

QTreeWidgetItem* TfrmMain::newEntryItem(const QString& caption, std::int32_t refNo)
{
    // Only entries get RefNoRole; showAndRecord relies on its absence to tell class nodes and the
    // root apart.
    auto* item = new QTreeWidgetItem(QStringList{caption});
    item->setIcon(0, imageListIcon(ImageNote));
    item->setData(0, RefNoRole, refNo);
    item->setData(0, SerialRole, QVariant::fromValue<qulonglong>(++m_lastItemSerial));
    return item;
}

void TfrmMain::BuildCatalogTree(QTreeWidget* tree)
{
    tree->clear();
    CatalogNode catalog;
    catalog.caption = CatalogRootCaption;
    // The error is held, not let out, so the part of the tree read before it still reaches the
    // view before the rethrow.
    std::exception_ptr error;
    try {
        if (m_catalog)
            m_catalog->buildTree(catalog);
    } catch (...) {
        // What was read before the error is shown all the same.
        error = std::current_exception();
    }

    // The nodes are made off-screen and handed to the view in one step: a
    // catalogue has thousands of entries.
    auto makeNode = [this](const CatalogNode& node, auto& self) -> QTreeWidgetItem* {
        // makeNode takes itself as self because a lambda cannot name itself; each level's children
        // are all built, then attached in one addChildren call.
        QTreeWidgetItem* item;
        if (node.kind == CatalogNode::Kind::Entry) {
            item = newEntryItem(QString::fromStdString(node.caption), node.refNo);
        } else {
            // The root's caption is the interface's own, not the catalogue's.
            const QString caption = node.kind == CatalogNode::Kind::Root ? tr("All currencies")
                                                                          : QString::fromStdString(node.caption);
            item = new QTreeWidgetItem(QStringList{caption});
            item->setIcon(0, imageListIcon(ImageFolder));
            item->setData(0, SerialRole, QVariant::fromValue<qulonglong>(++m_lastItemSerial));
            if (node.kind == CatalogNode::Kind::Class)
                item->setData(0, ClassKeyRole, QString::fromStdString(node.classKey));
        }
        QList<QTreeWidgetItem*> children;
        children.reserve(qsizetype(node.children.size()));
        for (const CatalogNode& child : node.children)
            children << self(child, self);
        item->addChildren(children);
        return item;
    };
    // The root is the one top-level item; only once it is in the view is a read error passed on to
    // the caller.
    tree->addTopLevelItem(makeNode(catalog, makeNode));
    if (error)
        std::rethrow_exception(error);
}

// kind becomes the history Kind: 0 for the tree, 1 for the search list; the entry is shown first,
// then recorded.
void TfrmMain::showAndRecord(QTreeWidgetItem* item, int kind)
{
    // Only entries carry a RefNo: a class whose caption starts with "[" stays a class.
    const QVariant refNo = item->data(0, RefNoRole);
    if (!refNo.isValid())
        return;
    const std::int32_t r = refNo.toInt();
    ShowEntry(r, item->text(0));
    // The serial lets ShowHistoryEntry find and reselect this same item later, as long as it still
    // exists.
    PushHistory({kind, serialOf(item), r, item->text(0)});
}

void TfrmMain::TreeView1Change(QTreeWidgetItem* node)
{
    // Navigating is set while ShowHistoryEntry selects the node, so that selection neither plays
    // nor records the entry again.
    if (Navigating || !node)
        return;
    showAndRecord(node, 0);
}

// ---------------------------------------------------------------- search

void TfrmMain::PageControl1Change(int index)
{
    // Only the search page moves the focus, to the keyword box; the tree page leaves it where it
    // was.
    if (index == SearchPage)
        edtQueryWord->setFocus(Qt::OtherFocusReason);
}

void TfrmMain::bbnSearchClick()
{
    const QString keyword = trimBlanks(edtQueryWord->text());
    // A keyword of only blanks counts as empty and gets the hint instead of a search.
    if (keyword.isEmpty()) {
        m_dialogs->showMessage(this, QMessageBox::NoIcon, tr("Search"), emptyKeywordText(),
                               QMessageBox::Ok);
        return;
    }
    FillSearchList(keyword);
    // When FillSearchList throws, the rethrow leaves this method before this check, so the
    // not-found message is shown only after a search that ended normally.
    if (ListView1->topLevelItemCount() == 0) {
        m_dialogs->showMessage(this, QMessageBox::NoIcon, tr("Search"), notFoundText(keyword),
                               QMessageBox::Ok);
    }
}

void TfrmMain::FillSearchList(const QString& keyword)
{
    // Clearing drops the items that search-list history entries point to; stepping to such an
    // entry still plays its RefNo, under the recorded caption.
    ListView1->clear();
    std::vector<SearchItem> found;
    std::exception_ptr error;
    try {
        // With the search keys, the documented matches still come first.
        if (m_catalog && FuzzySearch == 1)
            m_catalog->searchWithKeys(found, keyword.toStdString());
        else if (m_catalog)
            m_catalog->search(found, keyword.toStdString());
    } catch (...) {
        // The items read before the error stay in the list.
        error = std::current_exception();
    }
    QList<QTreeWidgetItem*> items;
    items.reserve(qsizetype(found.size()));
    for (const SearchItem& entry : found)
        items << newEntryItem(QString::fromStdString(entry.caption), entry.refNo);
    ListView1->addTopLevelItems(items);
    if (error)
        std::rethrow_exception(error);
}

void TfrmMain::bbnViewClick()
{
    // Only the first selected item is shown; with nothing selected the button does nothing.
    const QList<QTreeWidgetItem*> selected = ListView1->selectedItems();
    if (selected.isEmpty())
        return;
    showAndRecord(selected.front(), 1);
}

// ---------------------------------------------------------------- history

void TfrmMain::ResetHistory()
{
    m_history.reset();
}

void TfrmMain::UpdateHistoryButtons()
{
    acnBack->setEnabled(m_history.canGoBack());
    acnNext->setEnabled(m_history.canGoForward());
}

void TfrmMain::PushHistory(const THistoryEntry& entry)
{
    m_history.push(entry);
    UpdateHistoryButtons();
}

bool TfrmMain::HistoryBack(THistoryEntry& entry)
{
    // With nothing to step to, entry is left as it came in, so stepHistory's Kind of -1 stays and
    // nothing is shown.
    if (std::optional<THistoryEntry> previous = m_history.back())
        entry = std::move(*previous);
    UpdateHistoryButtons();
    // Whether a further step back is possible; stepHistory turns this into the enabled state of
    // the action that ran.
    return m_history.canGoBack();
}

bool TfrmMain::HistoryForward(THistoryEntry& entry)
{
    if (std::optional<THistoryEntry> next = m_history.forward())
        entry = std::move(*next);
    UpdateHistoryButtons();
    return m_history.canGoForward();
}

void TfrmMain::stepHistory(bool (TfrmMain::*step)(THistoryEntry&), QAction* action)
{
    THistoryEntry entry;
    // -1 marks "no entry stepped to"; recorded entries have Kind 0 or 1.
    entry.Kind = -1;
    action->setEnabled((this->*step)(entry));
    if (entry.Kind >= 0)
        ShowHistoryEntry(entry);
}

void TfrmMain::acnBackExecute()
{
    stepHistory(&TfrmMain::HistoryBack, acnBack);
}

void TfrmMain::acnNextExecute()
{
    stepHistory(&TfrmMain::HistoryForward, acnNext);
}

void TfrmMain::ShowHistoryEntry(const THistoryEntry& entry)
{
    // Re-selecting the node must not record or play it a second time; the
    // flag is cleared however the showing ends, or the tree would stay deaf.
    Navigating = true;
    // Its destructor clears the flag on every way out, exceptions included.
    struct ClearNavigating {
        bool& flag;
        ~ClearNavigating() { flag = false; }
    } clear{Navigating};

    QString caption = entry.Caption;
    if (entry.Kind == 0) {
        setActivePage(TreePage);
        if (QTreeWidgetItem* node = findBySerial(TreeView1, entry.Item)) {
            // Every ancestor is expanded so the node is visible when it becomes current.
            for (QTreeWidgetItem* n = node; n; n = n->parent())
                n->setExpanded(true);
            TreeView1->clearSelection();
            TreeView1->setCurrentItem(node);
            // The caption comes from the item when it is found, else from the history entry.
            caption = node->text(0);
        }
    } else if (entry.Kind == 1) {
        setActivePage(SearchPage);
        if (QTreeWidgetItem* item = findBySerial(ListView1, entry.Item)) {
            ListView1->clearSelection();
            ListView1->setCurrentItem(item);
            caption = item->text(0);
        }
    }
    // ShowEntry runs whether or not the item was found, so the movie comes back even after the
    // tree was rebuilt or the list cleared.
    ShowEntry(entry.RefNo, caption);
}

} // namespace zandrel::app
