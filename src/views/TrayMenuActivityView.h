#pragma once

#include <QString>
#include <QWidget>

class QAbstractButton;
class QLabel;

namespace plovermantle {

class ActivityList;
class AppViewModel;
class ModelContext;
class WrappedText;

// The tray's live list of changes, newest first: a header with the
// Global/Profile filter and "Clear Activity", a red banner with the failure
// that ended the last pass and the write queue's last error, and the records that pass the filter (or one line
// saying whether the selected set is synced). Brought up to date in place
// from the view model and the stored profile configurations: any number of
// their changes within one turn of the event loop lead to one update in the
// next turn.
class TrayMenuActivityView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 24;
    static constexpr int kMaximumListHeight = 150;

    TrayMenuActivityView(AppViewModel &viewModel, ModelContext &modelContext, QWidget *parent = nullptr);

    // Brings what the view shows up to date now.
    void refresh();

    QAbstractButton *filterButton() const { return m_filterButton; }
    QAbstractButton *clearButton() const { return m_clearButton; }
    // The filter button's text: "Global" or "Profile".
    QString filterText() const;
    // Present while a pass or the write queue reports an error.
    WrappedText *errorBanner() const;
    // "In sync" or "Idle" while no record is shown.
    QLabel *emptyLine() const;
    // Present while at least one record is shown.
    ActivityList *list() const;

signals:
    // The view was brought up to date; its height may have changed.
    void redrawn();

private:
    void scheduleRefresh();
    QWidget *makeHeader();
    QWidget *makeBanner();
    QWidget *makeEmptyLine();
    void refreshFilter();
    void refreshBanner();
    void refreshRecords();
    bool isSelectedSetSynced() const;

    AppViewModel &m_viewModel;
    ModelContext &m_modelContext;
    QAbstractButton *m_filterButton = nullptr;
    QAbstractButton *m_clearButton = nullptr;
    QLabel *m_filterSymbol = nullptr;
    QLabel *m_filterLabel = nullptr;
    QWidget *m_banner = nullptr;
    WrappedText *m_errorText = nullptr;
    QWidget *m_emptyBox = nullptr;
    QLabel *m_emptyLine = nullptr;
    ActivityList *m_list = nullptr;
    bool m_refreshScheduled = false;
};

} // namespace plovermantle
