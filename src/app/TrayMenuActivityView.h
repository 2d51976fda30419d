#pragma once

#include "views/LiveView.h"

#include <QList>

class QAbstractButton;
class QLabel;
class QScrollArea;

namespace plovermantle {

class ActivityRow;
class AppViewModel;
class ModelContext;
class WrappedText;
struct DiffRecord;

// The tray's live list of changes, newest first: a header with the
// Global/Profile filter and "Clear Activity", a red banner with the write
// queue's last error, and the records that pass the filter (or one line
// saying whether the selected set is synced). Redrawn from the view model and
// the stored profile configurations whenever either changes.
class TrayMenuActivityView : public LiveView {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 24;
    static constexpr int kMaximumListHeight = 150;

    TrayMenuActivityView(AppViewModel &viewModel, ModelContext &modelContext, QWidget *parent = nullptr);

    QAbstractButton *filterButton() const { return m_filterButton; }
    QAbstractButton *clearButton() const { return m_clearButton; }
    // The filter button's text: "Global" or "Profile".
    QString filterText() const;
    // Present while the write queue reports an error.
    WrappedText *errorBanner() const { return m_errorBanner; }
    // "In sync" or "Idle" while no record is shown.
    QLabel *emptyLine() const { return m_emptyLine; }
    // Present while at least one record is shown.
    QScrollArea *list() const { return m_list; }
    const QList<ActivityRow *> &rows() const { return m_rows; }

protected:
    QWidget *makeContent() override;

private:
    QWidget *makeHeader(QWidget *parent);
    QWidget *makeBanner(const QString &error, QWidget *parent);
    QWidget *makeEmptyLine(QWidget *parent);
    QWidget *makeList(const QList<const DiffRecord *> &records, QWidget *parent);
    QList<const DiffRecord *> shownRecords() const;

    AppViewModel &m_viewModel;
    ModelContext &m_modelContext;
    QAbstractButton *m_filterButton = nullptr;
    QAbstractButton *m_clearButton = nullptr;
    QLabel *m_filterLabel = nullptr;
    WrappedText *m_errorBanner = nullptr;
    QLabel *m_emptyLine = nullptr;
    QScrollArea *m_list = nullptr;
    QList<ActivityRow *> m_rows;
};

} // namespace plovermantle
