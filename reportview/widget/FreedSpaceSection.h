#pragma once
// The part of the Properties dialog that says what deleting the item would free: its size, its
// size on disk and "Freed if deleted" (platform/FreedSpace.h), measured for that item alone once
// the dialog is on screen. The measure runs on the user-interface thread with the event pump
// alive (the host's DoEvents, and this section's own pass every ~20 ms), so the dialog stays
// responsive; "Stop", closing or hiding the dialog, or deleting the section cancels it, and a
// cancelled measure shows no figures.

#include <QGroupBox>
#include <QString>
#include <memory>

#include "reportview/widget/quillet_widget_export.h"

class QFormLayout;
class QLabel;
class QPushButton;

namespace quillet {

class QUILLET_WIDGET_EXPORT FreedSpaceSection : public QGroupBox {
    Q_OBJECT

  public:
    // Measures `path` once the event loop runs (after the dialog was shown).
    explicit FreedSpaceSection(const QString& path, QWidget* parent = nullptr);
    ~FreedSpaceSection() override;

    // Measures now, returning when the measure ended (done, failed or cancelled). Does nothing
    // when it has measured already or is measuring.
    void Measure();
    // Stops a measure in progress.
    void Stop();
    bool Measuring() const noexcept { return m_measuring; }

    // The text beside "Size:", "Size on disk:" or "Freed if deleted:", and the reasons under the
    // last ("" while there are none).
    QString Value(const QString& label) const;
    QString Note() const;

  protected:
    void hideEvent(QHideEvent* event) override;

  private:
    struct Shared;
    void ShowText(const QString& size, const QString& onDisk, const QString& freed,
                  const QString& note);

    QString m_path;
    std::shared_ptr<Shared> m_shared;  // what the measure's callbacks reach, even after `this`
    bool m_started = false;
    bool m_measuring = false;
    QLabel* m_size = nullptr;
    QLabel* m_onDisk = nullptr;
    QLabel* m_freed = nullptr;
    QLabel* m_note = nullptr;
    QPushButton* m_stop = nullptr;
};

}  // namespace quillet
