/*
 * Shows a scanned tree as a treemap picture that a worker thread makes and the GUI thread adopts.
 * A change of tree, zoom, unit, colouring or canvas size goes through RequestPicture, which raises
 * a generation number and starts at most one worker; OnPictureDone takes the result only if its
 * generation and tree are still the current ones. Tiles and folders are named by chains of
 * entries, from the tree's root down to the item, and zoom, history and selection are kept in that
 * form. The canvas draws the finished image stretched to its size, adds the selection and hover
 * outlines itself, and hands mouse events back to the page, which turns points into tiles and
 * chains.
 */
#include "analyst/TreemapPage.h"

#include <QtConcurrent/QtConcurrentRun>
#include <QtCore/QCoreApplication>
#include <QtCore/QDeadlineTimer>
#include <QtGui/QCursor>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

#include <cstring>

#include "reportview/core/SizeDisplay.h"

namespace analyst {

// What the worker hands back to OnPictureDone. A run that was stopped early returns it with layout
// still null, but with the tree already set, so a tree built from a walk isn't lost with its
// picture.
struct TreemapPage::Result {
    // Compared with m_generation on arrival: a lower number means something changed while the
    // worker ran.
    std::uint64_t generation = 0;
    std::shared_ptr<const treemap::TreeWalk> walk;  // the walk the tree was built from
    std::shared_ptr<const treemap::Tree> tree;
    std::shared_ptr<const treemap::Layout> layout;
    // The zoom the layout was made for. It is kept with the layout because m_zoom may move on
    // while this picture is still on screen.
    std::vector<treemap::EntryId> zoom;
    QImage image;
    std::array<std::uint64_t, treemap::kKindCount> totals{};
};

namespace {

// Each part is padded to two hex digits, so 255, 10, 0 gives #ff0a00.
QString Hex(treemap::Rgb colour) {
    return QStringLiteral("#%1%2%3")
        .arg(colour.r, 2, 16, QLatin1Char('0'))
        .arg(colour.g, 2, 16, QLatin1Char('0'))
        .arg(colour.b, 2, 16, QLatin1Char('0'));
}

// The length is passed along because a string_view need not end in a null character.
QString FromUtf8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QString SizeText(std::uint64_t bytes) {
    return QString::fromStdString(quillet::ReadableSize(static_cast<double>(bytes)));
}

// The entries from the tree's root down to tile `tile` of a layout made for `zoom`.
std::vector<treemap::EntryId> FullChain(const treemap::Layout& layout,
                                        const std::vector<treemap::EntryId>& zoom,
                                        std::size_t tile) {
    // The layout knows only entries from its own root down, so the chain above that root comes
    // from the zoom.
    std::vector<treemap::EntryId> chain = zoom;
    const std::vector<treemap::EntryId> below = layout.EntriesTo(tile);
    // The first entry below is the zoom's last one again and is skipped: zoom {0, 4} and below {4,
    // 9, 12} give {0, 4, 9, 12}. An empty list adds nothing.
    chain.insert(chain.end(), below.begin() + (below.empty() ? 0 : 1), below.end());
    return chain;
}

}  // namespace

// m_latest is shared with the worker, which compares it with its own generation to learn that its
// picture is no longer wanted.
TreemapPage::TreemapPage(QWidget* parent)
    : QWidget(parent), m_latest(std::make_shared<std::atomic<std::uint64_t>>(0)) {
    setObjectName(QStringLiteral("TreemapPage"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(4);

    auto* bar = new QHBoxLayout;
    m_back = new QToolButton(this);
    m_back->setObjectName(QStringLiteral("cmdTreemapBack"));
    m_back->setText(tr("&Back"));
    m_back->setToolTip(tr("The folder shown before"));
    m_zoomOut = new QToolButton(this);
    m_zoomOut->setObjectName(QStringLiteral("cmdTreemapZoomOut"));
    m_zoomOut->setText(tr("&Zoom Out"));
    m_zoomOut->setToolTip(tr("The folder above the one shown"));
    m_breadcrumb = new QLabel(this);
    m_breadcrumb->setObjectName(QStringLiteral("lblTreemapPath"));
    m_breadcrumb->setTextFormat(Qt::RichText);
    m_breadcrumb->setTextInteractionFlags(Qt::LinksAccessibleByMouse |
                                          Qt::LinksAccessibleByKeyboard);
    // With the Ignored policy a long path can't force the page, and so the window, to grow wider.
    m_breadcrumb->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_showInReport = new QToolButton(this);
    m_showInReport->setObjectName(QStringLiteral("cmdTreemapShowInReport"));
    m_showInReport->setText(tr("Show in &Report"));
    m_showInReport->setToolTip(tr("Scan the selected folder (or the one shown) into the report"));
    m_unitBox = new QComboBox(this);
    m_unitBox->setObjectName(QStringLiteral("cboTreemapUnit"));
    m_unitBox->addItem(tr("Size"));
    m_unitBox->addItem(tr("Allocated"));
    m_unitBox->setToolTip(tr("What a tile's area stands for"));
    bar->addWidget(m_back);
    bar->addWidget(m_zoomOut);
    bar->addWidget(m_breadcrumb, 1);
    bar->addWidget(m_showInReport);
    bar->addWidget(m_unitBox);
    layout->addLayout(bar);

    m_canvas = new TreemapCanvas(*this, this);
    layout->addWidget(m_canvas, 1);

    m_legend = new QLabel(this);
    m_legend->setObjectName(QStringLiteral("lblTreemapLegend"));
    m_legend->setTextFormat(Qt::RichText);
    m_legend->setWordWrap(true);
    layout->addWidget(m_legend);
    m_hover = new QLabel(this);
    m_hover->setObjectName(QStringLiteral("lblTreemapTile"));
    m_hover->setTextFormat(Qt::PlainText);
    m_hover->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    layout->addWidget(m_hover);

    // The watcher lives on the GUI thread and reports there, so OnPictureDone may change widgets
    // and members without a lock.
    m_watcher = new QFutureWatcher<std::shared_ptr<Result>>(this);
    connect(m_watcher, &QFutureWatcher<std::shared_ptr<Result>>::finished, this,
            &TreemapPage::OnPictureDone);
    connect(m_back, &QToolButton::clicked, this, &TreemapPage::Back);
    connect(m_zoomOut, &QToolButton::clicked, this, &TreemapPage::ZoomOut);
    // The link holds how many entries of m_zoom to keep: with {0, 4, 9}, link 2 zooms to {0, 4}.
    // Text that is no number becomes 0 and is ignored, as is a level that isn't above the folder
    // shown.
    connect(m_breadcrumb, &QLabel::linkActivated, this, [this](const QString& link) {
        const int level = link.toInt();
        if (level >= 1 && static_cast<std::size_t>(level) < m_zoom.size()) {
            ZoomTo(std::vector<treemap::EntryId>(m_zoom.begin(), m_zoom.begin() + level));
        }
    });
    connect(m_showInReport, &QToolButton::clicked, this, [this] {
        if (!m_tree) {
            return;
        }
        // With a file selected, or nothing, the folder now shown is sent instead.
        const bool folder = !m_selected.empty() && m_tree->IsFolder(m_selected.back());
        emit showInReport(PathOf(folder ? m_selected : m_zoom));
    });
    // The activated signal comes only from the user's choice, so the setCurrentIndex calls in
    // SetUnit and UpdateBar don't lead back here.
    connect(m_unitBox, &QComboBox::activated, this, [this](int index) {
        SetUnit(index == 1 ? treemap::Unit::Allocated : treemap::Unit::Size);
    });
    // This comes last because SetTree writes to the labels, buttons, canvas and watcher made
    // above.
    SetTree(nullptr, tr("No report: scan a folder to see its treemap."));
}

// No request reaches the number stored here, so the worker's next stop check ends its run. The
// layout step takes no stop check and runs to its end first.
TreemapPage::~TreemapPage() {
    // The worker holds only copies and shared trees; it is told to stop and waited for.
    m_latest->store(~std::uint64_t{0});
    m_watcher->waitForFinished();
}

QString TreemapPage::Message() const {
    return m_message;
}

// Takes a walk whose tree is still to be built; the worker builds it along with the first picture.
// SetTree must come first, as it clears m_walk.
void TreemapPage::SetWalk(std::shared_ptr<const treemap::TreeWalk> walk) {
    SetTree(nullptr, tr("Laying out the treemap..."));
    m_walk = std::move(walk);
    RequestPicture();
}

// Builds the tree at once on the calling thread, for a caller that can't wait for a picture. A
// worker still busy with the same walk then has its tree dropped, because m_walk no longer
// matches.
void TreemapPage::EnsureTree() {
    if (!m_walk) {
        return;
    }
    // Moved into a local first, since SetTree resets m_walk while the walk is still needed.
    std::shared_ptr<const treemap::TreeWalk> walk = std::move(m_walk);
    SetTree(treemap::BuildTree(*walk));
}

// Starts afresh: zoom at the root, no history, no selection, no picture. The message is kept only
// when there is no tree. An empty m_zoom goes with a null tree, so that UpdateBar's loop doesn't
// touch the tree.
void TreemapPage::SetTree(std::shared_ptr<const treemap::Tree> tree, const QString& message) {
    m_walk.reset();
    m_tree = std::move(tree);
    m_message = m_tree ? QString() : message;
    m_zoom = m_tree ? std::vector<treemap::EntryId>{0} : std::vector<treemap::EntryId>{};
    m_history.clear();
    m_selected.clear();
    m_hoverTile = -1;
    m_layout.reset();
    m_layoutTree.reset();
    m_layoutZoom.clear();
    m_image = QImage();
    // Without allocated sizes the tiles can only be measured by size, so the unit falls back
    // before the picture is asked for.
    if (m_tree && !m_tree->HasAllocated()) {
        m_unit = treemap::Unit::Size;
    }
    m_hover->clear();
    UpdateBar();
    if (!m_tree) {
        m_legend->clear();
    }
    RequestPicture();
    m_canvas->update();
}

// Swaps in a changed tree but keeps the user's place, unlike SetTree. The table is indexed by old
// entry and gives the new one, or kNoEntry for an entry that went. The tree must not be null, as
// UpdateBar asks it for names below the root.
void TreemapPage::ReplaceTree(std::shared_ptr<const treemap::Tree> tree,
                              const std::vector<treemap::EntryId>& renumbered) {
    // Cuts the chain at the first entry that went, leaving the nearest surviving folder: {0, 4, 9}
    // with 4 now 3 and 9 gone becomes {0, 3}. Entries beyond the table count as gone.
    const auto remap = [&renumbered](std::vector<treemap::EntryId> chain) {
        for (std::size_t i = 0; i < chain.size(); ++i) {
            const treemap::EntryId entry =
                chain[i] < renumbered.size() ? renumbered[chain[i]] : treemap::kNoEntry;
            if (entry == treemap::kNoEntry) {
                chain.resize(i);
                break;
            }
            chain[i] = entry;
        }
        return chain;
    };
    m_tree = std::move(tree);
    m_zoom = remap(m_zoom);
    if (m_zoom.empty()) {
        m_zoom = {0};
    }
    const std::vector<treemap::EntryId> selected = remap(m_selected);
    // The selection is kept only whole: a shortened chain would select the parent folder, which
    // the user didn't pick.
    m_selected = selected.size() == m_selected.size() ? selected : std::vector<treemap::EntryId>{};
    for (auto& chain : m_history) {
        chain = remap(chain);
        if (chain.empty()) {
            chain = {0};
        }
    }
    // The old image stays on screen until the new one is ready, but TileAt finds no tiles in it,
    // because its tree is no longer m_tree.
    m_hoverTile = -1;
    m_hover->clear();
    UpdateBar();
    RequestPicture();
}

// Ignores an empty chain, the folder already shown and anything that isn't a folder, so callers
// may pass a file's chain. The folder left behind goes on the history.
void TreemapPage::ZoomTo(std::vector<treemap::EntryId> chain) {
    if (!m_tree || chain.empty() || chain == m_zoom || !m_tree->IsFolder(chain.back())) {
        return;
    }
    m_history.push_back(m_zoom);
    m_zoom = std::move(chain);
    UpdateBar();
    RequestPicture();
}

// Goes through ZoomTo, so Back after a Zoom Out returns to the deeper folder.
void TreemapPage::ZoomOut() {
    if (CanZoomOut()) {
        ZoomTo(std::vector<treemap::EntryId>(m_zoom.begin(), m_zoom.end() - 1));
    }
}

// Sets m_zoom directly rather than through ZoomTo, which would push the folder being left and make
// Back swing between two folders.
void TreemapPage::Back() {
    if (m_history.empty()) {
        return;
    }
    m_zoom = m_history.back();
    m_history.pop_back();
    UpdateBar();
    RequestPicture();
}

void TreemapPage::SetUnit(treemap::Unit unit) {
    if (unit == treemap::Unit::Allocated && m_tree && !m_tree->HasAllocated()) {
        unit = treemap::Unit::Size;
    }
    // Set even when the unit stays the same: the box may show Allocated after a choice that has
    // just been turned into Size.
    m_unitBox->setCurrentIndex(unit == treemap::Unit::Allocated ? 1 : 0);
    if (unit == m_unit) {
        return;
    }
    m_unit = unit;
    RequestPicture();
}

// The worker calls the colouring's functions on its own thread, so they must not touch widgets or
// data that the GUI thread changes.
void TreemapPage::SetColouring(std::shared_ptr<const Colouring> colouring) {
    m_colouring = std::move(colouring);
    RequestPicture();
}

// Needs no new picture, since the canvas draws the selection over the image when it paints.
void TreemapPage::Select(std::vector<treemap::EntryId> chain) {
    m_selected = std::move(chain);
    UpdateBar();
    m_canvas->update();
}

// Asks for a picture of the present state. Calls made while a worker runs collapse into one: they
// only set m_pending, and OnPictureDone then asks once with the values of that moment.
void TreemapPage::RequestPicture() {
    // Raised before the early returns, so a picture being made goes stale even when no new one can
    // start now.
    ++m_generation;
    m_latest->store(m_generation);
    if ((!m_tree && !m_walk) || m_canvas->width() <= 0 || m_canvas->height() <= 0) {
        m_pending = false;
        return;
    }
    // Nothing is laid out for a hidden page; showEvent makes up for it through m_unshown.
    if (!isVisible()) {
        m_unshown = true;
        return;
    }
    m_unshown = false;
    if (m_watcher->isRunning()) {
        m_pending = true;  // asked for again when the one being made is done
        return;
    }
    m_pending = false;
    auto tree = m_tree;
    auto walk = m_tree ? nullptr : m_walk;
    auto colouring = m_colouring;
    auto latest = m_latest;
    const std::uint64_t generation = m_generation;
    // A tree still to be built from a walk has no zoom yet, so its first picture is of the root.
    const std::vector<treemap::EntryId> zoom = m_tree ? m_zoom : std::vector<treemap::EntryId>{0};
    treemap::LayoutRequest request;
    request.root = zoom.back();
    request.width = m_canvas->width();
    request.height = m_canvas->height();
    request.unit = m_unit;
    // The worker works on copies and shared const data and uses no member of the page, which the
    // GUI thread may change meanwhile.
    m_watcher->setFuture(QtConcurrent::run([=]() mutable -> std::shared_ptr<Result> {
        auto result = std::make_shared<Result>();
        result->generation = generation;
        result->zoom = zoom;
        if (walk) {
            result->walk = walk;
            tree = treemap::BuildTree(*walk);
        }
        result->tree = tree;
        const auto stop = [latest, generation] { return latest->load() != generation; };
        auto layout = std::make_shared<treemap::Layout>(treemap::LayOut(*tree, request));
        if (stop()) {
            return result;
        }
        treemap::TileColours colours = treemap::KindColours(*tree);
        if (colouring && colouring->colour) {
            // The tile's index is worked out from its address, which requires Paint to pass
            // references into layout->tiles and not copies.
            colours = [&](const treemap::Tile& tile) {
                const auto index = static_cast<std::size_t>(&tile - layout->tiles.data());
                return colouring->colour(*tree, tile, FullChain(*layout, zoom, index));
            };
        }
        const treemap::Picture picture = treemap::Paint(*layout, colours, stop);
        if (stop()) {
            return result;
        }
        QImage image(picture.width, picture.height, QImage::Format_RGB888);
        // Copied row by row because QImage pads each line to a multiple of four bytes: at width
        // 101 a row has 303 bytes of pixels but takes 304 in the image.
        for (int y = 0; y < picture.height; ++y) {
            std::memcpy(image.scanLine(y),
                        picture.rgb.data() + static_cast<std::size_t>(y) * picture.width * 3,
                        static_cast<std::size_t>(picture.width) * 3);
        }
        if (colouring && colouring->outlined) {
            QPainter painter(&image);
            painter.setPen(QPen(QColor(20, 20, 20), 1));
            // Starts at 1 because tile 0 is the folder shown itself, whose outline would frame the
            // whole picture.
            for (std::size_t i = 1; i < layout->tiles.size(); ++i) {
                const treemap::Tile& tile = layout->tiles[i];
                if ((tile.flags & treemap::Tile::kSmallFiles) == 0 &&
                    colouring->outlined(*tree, tile, FullChain(*layout, zoom, i))) {
                    // The half-pixel shift puts a one-pixel pen on pixel centres inside the tile:
                    // from 10 with width 10 the line runs from 10.5 to 19.5.
                    painter.drawRect(
                        QRectF(tile.x0 + 0.5, tile.y0 + 0.5, tile.Width() - 1, tile.Height() - 1));
                }
            }
        }
        result->image = std::move(image);
        result->totals = treemap::KindTotalsBelow(*tree, request.root, request.unit);
        result->layout = std::move(layout);
        return result;
    }));
}

void TreemapPage::OnPictureDone() {
    const std::shared_ptr<Result> result = m_watcher->result();
    // Checked apart from the picture: when the picture is stale but the walk is still the current
    // one, the tree is kept and the next request needn't build it again. A walk replaced since
    // then doesn't match and is dropped.
    if (result && result->walk && result->walk == m_walk && result->tree) {
        // The tree the scan told is built: the page shows it from its root.
        m_walk.reset();
        m_tree = result->tree;
        m_message.clear();
        m_zoom = {0};
        if (!m_tree->HasAllocated()) {
            m_unit = treemap::Unit::Size;
        }
        UpdateBar();
    }
    // Only a picture of the tree shown now, as last asked for.
    if (result && result->layout && result->generation == m_generation && m_tree &&
        result->tree == m_tree) {
        m_layout = result->layout;
        m_layoutTree = result->tree;
        m_layoutZoom = result->zoom;
        m_image = result->image;
        UpdateLegend(result->totals);
        // The line about the tile under the mouse is of the new picture.
        m_hoverTile = -2;
        const QPoint mouse = m_canvas->mapFromGlobal(QCursor::pos());
        HoverAt(m_canvas->rect().contains(mouse) ? mouse : QPoint(-1, -1));
        m_canvas->update();
        emit pictureShown();
    }
    if (m_pending) {
        RequestPicture();
    }
}

void TreemapPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (m_unshown) {
        RequestPicture();
    }
}

// Returns true once the picture on screen matches the zoom, unit and canvas size, or when there is
// no tree or the page is hidden. The time limit is looked at between rounds; a running worker is
// waited for to its end.
bool TreemapPage::WaitForPicture(int ms) {
    if (!isVisible()) {
        EnsureTree();  // no picture while hidden: the tree at least
        return true;
    }
    const QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) {
        if (m_watcher->isRunning()) {
            m_watcher->waitForFinished();
        }
        // Delivers the watcher's finished signal, without which OnPictureDone wouldn't run inside
        // this loop.
        QCoreApplication::processEvents();
        if (!m_watcher->isRunning() && !m_pending &&
            (!m_tree ||
             (m_layout && m_layoutZoom == m_zoom && m_layout->request.width == m_canvas->width() &&
              m_layout->request.height == m_canvas->height() &&
              m_layout->request.unit == m_unit))) {
            return true;
        }
    }
    return false;
}

std::int64_t TreemapPage::TileAt(const QPoint& point) const {
    // A picture of a tree no longer shown (until the new one comes) has no tiles to point at.
    if (!m_layout || m_layoutTree != m_tree || m_canvas->width() <= 0 || m_canvas->height() <= 0) {
        return -1;
    }
    // The picture may be of an earlier size while a new one is made: it is shown scaled.
    const double x = (point.x() + 0.5) * m_layout->request.width / m_canvas->width();
    const double y = (point.y() + 0.5) * m_layout->request.height / m_canvas->height();
    return m_layout->TileAt(x, y);
}

// Uses m_layoutZoom, not m_zoom, because the tile numbers belong to the picture on screen. Empty
// when the tile isn't in a picture of the present tree.
std::vector<treemap::EntryId> TreemapPage::ChainOf(std::int64_t tile) const {
    if (!m_layout || m_layoutTree != m_tree || tile < 0 ||
        static_cast<std::size_t>(tile) >= m_layout->tiles.size()) {
        return {};
    }
    return FullChain(*m_layout, m_layoutZoom, static_cast<std::size_t>(tile));
}

QString TreemapPage::PathOf(const std::vector<treemap::EntryId>& chain) const {
    if (!m_tree || chain.empty()) {
        return {};
    }
    return QString::fromStdString(treemap::PathOf(*m_tree, chain));
}

QString TreemapPage::TileText(std::int64_t tile) const {
    const std::vector<treemap::EntryId> chain = ChainOf(tile);
    if (chain.empty()) {
        return {};
    }
    const treemap::EntryId entry = chain.back();
    const std::uint64_t amount = m_tree->Amount(entry, m_unit);
    QString text = PathOf(chain) + QStringLiteral("  —  ") + SizeText(amount);
    if (chain.size() >= 2) {
        const treemap::EntryId folder = chain[chain.size() - 2];
        const std::uint64_t whole = m_tree->Amount(folder, m_unit);
        // The share is of the folder directly above, not of the folder shown: 25 of 200 gives
        // 12.5. An empty folder gives 0 instead of a division by zero.
        const double share = whole > 0 ? 100.0 * static_cast<double>(amount) / whole : 0.0;
        // With two entries in the chain the folder above is the root, which is shown by its path
        // rather than its name.
        text += tr(", %1 % of %2")
                    .arg(share, 0, 'f', 1)
                    .arg(chain.size() == 2 ? PathOf({0}) : FromUtf8(m_tree->Name(folder)));
    }
    text += QStringLiteral(", ") +
            (m_tree->IsFolder(entry) ? tr("Folder") : tr(treemap::KindText(m_tree->Kind(entry))));
    return text;
}

void TreemapPage::UpdateBar() {
    QString crumbs;
    for (std::size_t level = 0; level < m_zoom.size(); ++level) {
        // Escaped because the label reads rich text, where a name holding & or < would be taken as
        // markup.
        const QString name =
            (level == 0 ? PathOf({0}) : FromUtf8(m_tree->Name(m_zoom[level]))).toHtmlEscaped();
        if (level > 0) {
            crumbs += QStringLiteral(" &#8250; ");
        }
        if (level + 1 == m_zoom.size()) {
            crumbs += QStringLiteral("<b>") + name + QStringLiteral("</b>");
        } else {
            // The number is the length of the chain to keep, as the linkActivated handler expects;
            // the last crumb is the folder shown and gets no link.
            crumbs +=
                QStringLiteral("<a href=\"%1\">").arg(level + 1) + name + QStringLiteral("</a>");
        }
    }
    m_breadcrumb->setText(crumbs);
    m_back->setEnabled(CanGoBack());
    m_zoomOut->setEnabled(CanZoomOut());
    m_showInReport->setEnabled(m_tree != nullptr);
    m_unitBox->setEnabled(m_tree && m_tree->HasAllocated());
    m_unitBox->setCurrentIndex(m_unit == treemap::Unit::Allocated ? 1 : 0);
}

void TreemapPage::UpdateLegend(const std::array<std::uint64_t, treemap::kKindCount>& totals) {
    // A colouring with its own legend replaces the kinds and their shares, which wouldn't explain
    // its colours.
    if (m_colouring && !m_colouring->legend.isEmpty()) {
        m_legend->setText(m_colouring->legend);
        return;
    }
    std::uint64_t all = 0;
    for (std::uint64_t total : totals) {
        all += total;
    }
    QString text;
    for (std::size_t i = 0; i < treemap::kKindCount; ++i) {
        const auto kind = static_cast<treemap::FileKind>(i);
        const double share = all > 0 ? 100.0 * static_cast<double>(totals[i]) / all : 0.0;
        text +=
            QStringLiteral(
                "<span style=\"color:%1\">&#9632;</span>&nbsp;%2&nbsp;%3&nbsp;%"
                "&nbsp;&nbsp; ")
                .arg(Hex(treemap::KindColour(kind)), tr(treemap::KindText(kind)).toHtmlEscaped())
                .arg(share, 0, 'f', 1);
    }
    text += QStringLiteral("<span style=\"color:%1\">&#9632;</span>&nbsp;%2")
                .arg(Hex(treemap::SmallFilesColour()), tr("Files too small to show"));
    m_legend->setText(text);
}

// Does nothing while the mouse stays on one tile, which saves a repaint for each small move. A
// point outside the picture clears the line.
void TreemapPage::HoverAt(const QPoint& point) {
    const std::int64_t tile = TileAt(point);
    if (tile == m_hoverTile) {
        return;
    }
    m_hoverTile = tile;
    m_hover->setText(TileText(tile));
    m_canvas->update();
}

void TreemapPage::ClickAt(const QPoint& point) {
    std::vector<treemap::EntryId> chain = ChainOf(TileAt(point));
    if (chain.empty()) {
        return;
    }
    Select(chain);
    emit tileSelected(PathOf(chain), chain);
}

void TreemapPage::DoubleClickAt(const QPoint& point) {
    // One level down, as the wheel: the folder below the one shown that holds the point (going
    // straight to a file's own folder could skip many levels at once).
    WheelAt(point, 1);
}

// Each negative step goes up one level, and the loop leaves steps at 0. Positive steps go down a
// single level however many there are, since the tile under the point is known only for the
// present picture.
void TreemapPage::WheelAt(const QPoint& point, int steps) {
    for (; steps < 0; ++steps) {
        ZoomOut();
    }
    if (steps > 0) {
        // One level down towards the point: the folder below the one shown that holds it.
        std::vector<treemap::EntryId> chain = ChainOf(TileAt(point));
        // The length test comes first, as std::equal would otherwise read past the end of a
        // shorter chain.
        if (chain.size() <= m_zoom.size() ||
            !std::equal(m_zoom.begin(), m_zoom.end(), chain.begin())) {
            return;  // nothing below, or the picture is still of another folder
        }
        // With {0, 4} shown and the point in {0, 4, 9, 12}, this zooms to {0, 4, 9}. If 9 is a
        // file, ZoomTo refuses it.
        chain.resize(m_zoom.size() + 1);
        ZoomTo(std::move(chain));
    }
}

void TreemapPage::ContextMenuAt(const QPoint& point, const QPoint& globalPoint) {
    std::vector<treemap::EntryId> chain = ChainOf(TileAt(point));
    if (chain.empty()) {
        return;
    }
    // Selected and announced before the menu is asked for, so the marked tile is the one the menu
    // acts on.
    Select(chain);
    emit tileSelected(PathOf(chain), chain);
    emit contextMenuRequested(PathOf(chain), chain, globalPoint);
}

// Called for each step of a drag; the canvas stretches the old image until the worker catches up.
void TreemapPage::CanvasResized() {
    RequestPicture();
}

TreemapCanvas::TreemapCanvas(TreemapPage& page, QWidget* parent) : QWidget(parent), m_page(page) {
    setObjectName(QStringLiteral("picTreemap"));
    // Without tracking, Qt sends move events only while a button is held, and the line about the
    // tile would not follow the mouse.
    setMouseTracking(true);
    setMinimumSize(64, 48);
    setFocusPolicy(Qt::ClickFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void TreemapCanvas::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QImage& image = m_page.Picture();
    if (image.isNull()) {
        painter.fillRect(rect(), palette().window());
        // The message is empty when there is a tree but its first picture isn't ready yet.
        const QString text =
            m_page.Message().isEmpty() ? tr("Laying out the treemap...") : m_page.Message();
        painter.drawText(rect().adjusted(16, 16, -16, -16), Qt::AlignCenter | Qt::TextWordWrap,
                         text);
        return;
    }
    painter.drawImage(rect(), image);
    const treemap::Layout* layout = m_page.CurrentLayout();
    if (!layout || layout->request.width <= 0 || layout->request.height <= 0) {
        return;
    }
    const double sx = static_cast<double>(width()) / layout->request.width;
    const double sy = static_cast<double>(height()) / layout->request.height;
    // A thin inner line over a thicker outer one stays visible on light and dark tiles. The inset
    // of 1.5 is half the outer pen, which keeps the stroke within the tile.
    const auto outline = [&](std::size_t index, const QColor& outer, const QColor& inner) {
        const treemap::Tile& tile = layout->tiles[index];
        const QRectF r(tile.x0 * sx, tile.y0 * sy, tile.Width() * sx, tile.Height() * sy);
        painter.setPen(QPen(outer, 3));
        painter.drawRect(r.adjusted(1.5, 1.5, -1.5, -1.5));
        painter.setPen(QPen(inner, 1));
        painter.drawRect(r.adjusted(1.5, 1.5, -1.5, -1.5));
    };
    // The selected tile, when it is in the picture.
    const std::vector<treemap::EntryId>& selected = m_page.Selected();
    for (std::size_t i = 0; i < layout->tiles.size() && !selected.empty(); ++i) {
        const treemap::Tile& tile = layout->tiles[i];
        // The cheap tests come first, as ChainOf builds a vector. It returns an empty chain for a
        // picture of an earlier tree, so nothing is marked there.
        if (tile.entry == selected.back() && (tile.flags & treemap::Tile::kSmallFiles) == 0 &&
            m_page.ChainOf(static_cast<std::int64_t>(i)) == selected) {
            outline(i, Qt::black, Qt::white);
            break;
        }
    }
    const QPoint mouse = mapFromGlobal(QCursor::pos());
    const std::int64_t hovered = rect().contains(mouse) ? m_page.TileAt(mouse) : -1;
    // Leaves out 0, the folder shown, as well as -1 for no tile.
    if (hovered > 0) {
        const treemap::Tile& tile = layout->tiles[static_cast<std::size_t>(hovered)];
        painter.setPen(QPen(QColor(255, 255, 255, 200), 1));
        painter.drawRect(QRectF(tile.x0 * sx + 0.5, tile.y0 * sy + 0.5, tile.Width() * sx - 1,
                                tile.Height() * sy - 1));
    }
}

void TreemapCanvas::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    m_page.CanvasResized();
}

void TreemapCanvas::mouseMoveEvent(QMouseEvent* event) {
    m_page.HoverAt(event->position().toPoint());
}

void TreemapCanvas::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        m_page.ClickAt(event->position().toPoint());
    } else if (event->button() == Qt::BackButton) {
        m_page.Back();
    }
}

void TreemapCanvas::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        m_page.DoubleClickAt(event->position().toPoint());
    }
}

void TreemapCanvas::wheelEvent(QWheelEvent* event) {
    // Touchpads and fine wheels send less than a notch of 120 at a time, so the rest is carried
    // over: three moves of 50 make one step and leave 30. Division towards zero does the same for
    // negative turns.
    m_wheel += event->angleDelta().y();
    const int steps = m_wheel / 120;
    m_wheel -= steps * 120;
    if (steps != 0) {
        m_page.WheelAt(event->position().toPoint(), steps);
    }
    event->accept();
}

void TreemapCanvas::contextMenuEvent(QContextMenuEvent* event) {
    m_page.ContextMenuAt(event->pos(), event->globalPos());
}

void TreemapCanvas::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    // A point outside the canvas stands for no tile, which clears the line and, by the repaint,
    // the hover outline.
    m_page.HoverAt(QPoint(-1, -1));
}

}  // namespace analyst
