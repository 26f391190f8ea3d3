#pragma once
// The "Treemap" page beside Report and Graph: every file and folder of the last completed
// everything scan as a cushion tile (treemap/Layout.h), over a bar with Back, Zoom Out, the
// breadcrumb of the folder shown (each part a link that zooms to it), Show in Report and the unit
// (Size or Allocated), and under a legend of the kinds of file with their shares of the folder
// shown and a line about the tile under the mouse (path, size, share of its folder, kind).
//
// A click selects a tile, a double-click or the wheel zooms one level in towards the mouse (the
// wheel also out): all in memory, never a rescan. The layout and the
// picture are made on a worker of the global thread pool from the tree (shared as const) and a
// copy of the request, so a resize or a zoom never blocks the window: until the new picture comes
// the last one is shown scaled, and a picture asked for later makes an earlier one stop.
//
// The page owns no file actions: it tells its owner (TreemapController) what was selected,
// activated or asked for by the popup menu, by signals.

#include <QtCore/QFutureWatcher>
#include <QtGui/QImage>
#include <QtWidgets/QWidget>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

#include "treemap/Layout.h"

class QComboBox;
class QLabel;
class QToolButton;

namespace analyst {

class TreemapCanvas;

class TreemapPage final : public QWidget {
    Q_OBJECT
  public:
    explicit TreemapPage(QWidget* parent = nullptr);
    ~TreemapPage() override;

    // Shows `tree` from its root (none: `message` in its place). The zoom, the history of Back
    // and the selection start again.
    void SetTree(std::shared_ptr<const treemap::Tree> tree, const QString& message = {});
    // Shows the tree of `walk` once it is built, which the picture's worker does before the
    // first layout (the window goes on meanwhile).
    void SetWalk(std::shared_ptr<const treemap::TreeWalk> walk);
    // The tree now, built here when the worker has not yet (a Delete right after a scan).
    void EnsureTree();
    // The same tree after some of it went (treemap::Without): the zoom and the selection stay
    // where their entries still are (`renumbered` maps the old entries to the new).
    void ReplaceTree(std::shared_ptr<const treemap::Tree> tree,
                     const std::vector<treemap::EntryId>& renumbered);
    const std::shared_ptr<const treemap::Tree>& Tree() const noexcept { return m_tree; }
    QString Message() const;

    // The folder shown: the entries from the tree's root down to it.
    const std::vector<treemap::EntryId>& Zoom() const noexcept { return m_zoom; }
    void ZoomTo(std::vector<treemap::EntryId> chain);  // remembered for Back
    void ZoomOut();
    void Back();
    bool CanZoomOut() const noexcept { return m_zoom.size() > 1; }
    bool CanGoBack() const noexcept { return !m_history.empty(); }

    void SetUnit(treemap::Unit unit);
    treemap::Unit Unit() const noexcept { return m_unit; }

    // What a tile is coloured by instead of its kind (a comparison's growth), and which tiles are
    // outlined; nothing: by kind. Called on the picture's worker: it must only read what it holds.
    struct Colouring {
        // Given the tree the picture is of, the tile and the entries from the root down to it.
        std::function<treemap::Rgb(const treemap::Tree&, const treemap::Tile&,
                                   const std::vector<treemap::EntryId>&)>
            colour;
        std::function<bool(const treemap::Tree&, const treemap::Tile&,
                           const std::vector<treemap::EntryId>&)>
            outlined;
        QString legend;  // rich text in place of the kinds' legend
    };
    void SetColouring(std::shared_ptr<const Colouring> colouring);

    // The picture shown and the layout it was made from (empty until the first comes).
    const QImage& Picture() const noexcept { return m_image; }
    const treemap::Layout* CurrentLayout() const noexcept { return m_layout.get(); }
    // Waits for the picture asked for last (tests and screenshots); false after `ms`.
    bool WaitForPicture(int ms = 10000);

    // The tile at a point of the canvas (-1: none) and the entries down to it.
    std::int64_t TileAt(const QPoint& point) const;
    std::vector<treemap::EntryId> ChainOf(std::int64_t tile) const;
    QString PathOf(const std::vector<treemap::EntryId>& chain) const;

    // The selected tile's entries (empty: none) and its path.
    const std::vector<treemap::EntryId>& Selected() const noexcept { return m_selected; }
    QString SelectedPath() const { return m_selected.empty() ? QString() : PathOf(m_selected); }
    void Select(std::vector<treemap::EntryId> chain);

    // What the hover line says of the tile at `tile` ("" for none).
    QString TileText(std::int64_t tile) const;

    TreemapCanvas* Canvas() const noexcept { return m_canvas; }
    QLabel* Breadcrumb() const noexcept { return m_breadcrumb; }
    QLabel* Legend() const noexcept { return m_legend; }
    QLabel* HoverLine() const noexcept { return m_hover; }
    QToolButton* BackButton() const noexcept { return m_back; }
    QToolButton* ZoomOutButton() const noexcept { return m_zoomOut; }
    QToolButton* ShowInReportButton() const noexcept { return m_showInReport; }
    QComboBox* UnitBox() const noexcept { return m_unitBox; }

    // The canvas's events (TreemapCanvas calls them).
    void HoverAt(const QPoint& point);
    void ClickAt(const QPoint& point);
    void DoubleClickAt(const QPoint& point);
    void WheelAt(const QPoint& point, int steps);
    void ContextMenuAt(const QPoint& point, const QPoint& globalPoint);
    void CanvasResized();

  protected:
    // A page that is not shown makes no pictures: the one asked for is made once it shows.
    void showEvent(QShowEvent* event) override;

  signals:
    // A tile was selected (its path and entries).
    void tileSelected(const QString& path, const std::vector<treemap::EntryId>& chain);
    // The popup menu was asked for on a tile.
    void contextMenuRequested(const QString& path, const std::vector<treemap::EntryId>& chain,
                              const QPoint& globalPoint);
    // Show in Report: the folder shown, or the selected folder.
    void showInReport(const QString& folder);
    // A new picture is on screen.
    void pictureShown();

  private:
    struct Result;
    void RequestPicture();
    void OnPictureDone();
    void UpdateBar();
    void UpdateLegend(const std::array<std::uint64_t, treemap::kKindCount>& totals);

    std::shared_ptr<const treemap::Tree> m_tree;
    std::shared_ptr<const treemap::TreeWalk> m_walk;  // the tree to build first
    QString m_message;
    std::vector<treemap::EntryId> m_zoom;
    std::vector<std::vector<treemap::EntryId>> m_history;
    std::vector<treemap::EntryId> m_selected;
    std::int64_t m_hoverTile = -1;
    treemap::Unit m_unit = treemap::Unit::Size;
    std::shared_ptr<const Colouring> m_colouring;

    std::shared_ptr<const treemap::Layout> m_layout;
    std::shared_ptr<const treemap::Tree> m_layoutTree;  // the tree m_layout was made of
    std::vector<treemap::EntryId> m_layoutZoom;         // the zoom m_layout was made for
    QImage m_image;
    QFutureWatcher<std::shared_ptr<Result>>* m_watcher = nullptr;
    std::shared_ptr<std::atomic<std::uint64_t>> m_latest;  // the picture asked for last
    std::uint64_t m_generation = 0;
    bool m_pending = false;  // a picture is asked for while another is made
    bool m_unshown = false;  // a picture was asked for while the page was hidden

    TreemapCanvas* m_canvas = nullptr;
    QLabel* m_breadcrumb = nullptr;
    QLabel* m_legend = nullptr;
    QLabel* m_hover = nullptr;
    QToolButton* m_back = nullptr;
    QToolButton* m_zoomOut = nullptr;
    QToolButton* m_showInReport = nullptr;
    QComboBox* m_unitBox = nullptr;
};

// The picture itself: paints the page's image (scaled while a new one is made), the selected and
// the hovered tile's outlines, or the page's message; passes the mouse on to the page.
class TreemapCanvas final : public QWidget {
    Q_OBJECT
  public:
    explicit TreemapCanvas(TreemapPage& page, QWidget* parent);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void leaveEvent(QEvent* event) override;

  private:
    TreemapPage& m_page;
    int m_wheel = 0;  // eighths of a degree not yet turned into steps
};

}  // namespace analyst
