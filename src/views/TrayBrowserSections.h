#pragma once

#include "views/LiveView.h"

#include <QList>
#include <QString>

namespace plovermantle {

class AppViewModel;
class ModelContext;
class TrayProfileRow;
struct BrowserLayout;

// The tray's discovered browser profiles, one section per browser name, each
// with the browser's icon and name, then its profiles (or, for Safari without
// Full Disk Access, the notice). Where the platform has no Safari there is no
// Safari section and no notice. Redrawn from the view model and the stored
// profile configurations whenever either changes.
class TrayBrowserSections : public LiveView {
    Q_OBJECT
public:
    TrayBrowserSections(AppViewModel &viewModel, ModelContext &modelContext, const BrowserLayout &layout,
                        QWidget *parent = nullptr);

    // Section names as shown.
    QStringList sectionNames() const;
    // The section's body widgets: a FullDiskAccessNotice, the "No profiles
    // found" label, or its TrayProfileRows.
    QList<QWidget *> sectionBody(const QString &name) const;
    // The header's icon label; nullptr when the browser has no icon.
    QWidget *sectionIcon(const QString &name) const;
    TrayProfileRow *row(const QString &configId) const;

protected:
    QWidget *makeContent() override;

private:
    QWidget *section(const QString &name) const;

    AppViewModel &m_viewModel;
    ModelContext &m_modelContext;
    const BrowserLayout &m_layout;
};

} // namespace plovermantle
