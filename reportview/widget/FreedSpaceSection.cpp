/*
 * Measures what deleting a path would free and shows three figures and a note. The constructor
 * lays out placeholders and queues Measure, which runs on the GUI thread and processes events
 * itself while it works. Stop, hiding and destruction all just set the shared `cancelled` flag,
 * which the measure's callback passes on at its next call. Because events run inside Measure, the
 * section can be deleted before Measure returns.
 */
#include "reportview/widget/FreedSpaceSection.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFormLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "platform/Error.h"
#include "platform/FreedSpace.h"
#include "reportview/core/FreedSpaceText.h"

namespace quillet {

// Lives as long as the measure's callback holds it: the section may be deleted by an event
// processed during the measure, and the callback must then only see `cancelled`.
struct FreedSpaceSection::Shared {
    // Not reset once set: a section measures once and cannot be restarted.
    bool cancelled = false;
    QElapsedTimer sincePump;
};

FreedSpaceSection::FreedSpaceSection(const QString& path, QWidget* parent)
    : QGroupBox(tr("What deleting would free"), parent),
      m_path(path),
      m_shared(std::make_shared<Shared>()) {
    setObjectName(QStringLiteral("FreedSpaceSection"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    layout->addLayout(form);
    auto row = [this, form](const char* label) {
        auto* text = new QLabel(tr("Measuring..."), this);
        text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        // Value adds the same prefix but expects the colon from its caller: label "X" is stored as
        // "freed:X:" and found with Value("X:").
        text->setObjectName(QStringLiteral("freed:") + QString::fromLatin1(label) + ":");
        form->addRow(tr(label) + ":", text);
        return text;
    };
    m_size = row(kSizeLabel);
    m_onDisk = row(kSizeOnDiskLabel);
    m_freed = row(kFreedLabel);
    m_note = new QLabel(this);
    m_note->setWordWrap(true);
    m_note->setObjectName(QStringLiteral("freed:note"));
    m_note->hide();
    layout->addWidget(m_note);
    m_stop = new QPushButton(tr("Stop"), this);
    m_stop->setObjectName(QStringLiteral("freed:stop"));
    m_stop->setEnabled(false);
    layout->addWidget(m_stop, 0, Qt::AlignRight);
    connect(m_stop, &QPushButton::clicked, this, &FreedSpaceSection::Stop);
    // Runs from the event loop, after the constructor has returned. With `this` as the receiver
    // the call is dropped if the section is deleted first.
    QTimer::singleShot(0, this, &FreedSpaceSection::Measure);
}

FreedSpaceSection::~FreedSpaceSection() {
    // A measure still running further up the stack holds its own reference to Shared and sees the
    // flag after this object is gone.
    m_shared->cancelled = true;
}

void FreedSpaceSection::Measure() {
    if (m_started) {
        return;
    }
    m_started = true;
    m_measuring = true;
    m_stop->setEnabled(true);
    // The callback captures this copy and not `this`, so it touches no member of a section that
    // may be gone.
    const std::shared_ptr<Shared> shared = m_shared;
    shared->sincePump.start();
    QPointer<FreedSpaceSection> alive(this);
    const std::string path = QFile::encodeName(m_path).toStdString();
    platform::FreedSpace space;
    QString failure;
    try {
        space = platform::MeasureFreedSpace(path, [shared] {
            // Besides the host's DoEvents: a host that pumps no events must not freeze the
            // dialog while a large folder is measured.
            if (!shared->cancelled && shared->sincePump.elapsed() >= 20) {
                QCoreApplication::processEvents();
                // Restarted after the events are handled, so the time they took does not count
                // towards the next 20 ms.
                shared->sincePump.restart();
            }
            // Read again after the events, since one of them may have been a click on Stop, a hide
            // or the deletion.
            return shared->cancelled;
        });
    } catch (const platform::Error& error) {
        failure = QString::fromStdString(error.Description());
    }
    // Has to come before the first use of a member, after a failed measure as well as a finished
    // one.
    if (!alive) {
        return;  // deleted while measuring: nothing to show
    }
    m_measuring = false;
    m_stop->hide();  // nothing left to stop
    if (!failure.isEmpty()) {
        // On failure the three figures are emptied and the note carries the error's description.
        ShowText(QString(), QString(), QString(), failure);
        return;
    }
    if (space.cancelled) {
        ShowText(tr("Stopped"), tr("Stopped"), tr("Stopped"), QString());
        return;
    }
    // Used by position: size, size on disk, then freed space. At least three lines are needed, and
    // only the third one's note is shown.
    const std::vector<FreedSpaceLine> lines = FreedSpaceLines(space);
    ShowText(QString::fromStdString(lines[0].value), QString::fromStdString(lines[1].value),
             QString::fromStdString(lines[2].value), QString::fromStdString(lines[2].note));
}

// Only asks for the end; the texts change when Measure gets control back.
void FreedSpaceSection::Stop() {
    m_shared->cancelled = true;
}

void FreedSpaceSection::hideEvent(QHideEvent* event) {
    Stop();  // the dialog was closed
    QGroupBox::hideEvent(event);
}

void FreedSpaceSection::ShowText(const QString& size, const QString& onDisk, const QString& freed,
                                 const QString& note) {
    m_size->setText(size);
    m_onDisk->setText(onDisk);
    m_freed->setText(freed);
    m_note->setText(note);
    m_note->setVisible(!note.isEmpty());
}

QString FreedSpaceSection::Value(const QString& label) const {
    const auto* text = findChild<QLabel*>(QStringLiteral("freed:") + label);
    return text ? text->text() : QString();
}

QString FreedSpaceSection::Note() const {
    return m_note->text();
}

}  // namespace quillet
