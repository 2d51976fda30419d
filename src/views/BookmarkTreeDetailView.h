#pragma once

#include "models/BookmarkNode.h"
#include "models/BrowserConfig.h"
#include "state/AppViewModel.h"

#include <QColor>
#include <QIcon>
#include <QScrollArea>
#include <QUrl>
#include <functional>
#include <vector>

namespace plovermantle {

class ModelContext;

// The detail column of the bookmark browser for one node: its kind and
// title, its ancestors as links, the bookmark's URL with open and copy, its
// metadata and, for every browser profile, whether the profile's last-read
// bookmarks hold it unchanged. It keeps no state: the window makes a new one
// whenever what it shows may have changed.
class BookmarkTreeDetailView : public QScrollArea {
    Q_OBJECT
public:
    using RevealInTree = std::function<void(const BookmarkNode &)>;
    using BreadcrumbsList = std::function<std::vector<BookmarkNodePtr>(const BookmarkNode &)>;
    using OpenUrl = std::function<void(const QUrl &)>;

    static constexpr int kMinimumWidth = 320;
    static constexpr int kIdealWidth = 380;

    BookmarkTreeDetailView(BookmarkNodePtr node, std::vector<BrowserConfigPtr> configs, const AppViewModel &viewModel,
                           const ModelContext &context, RevealInTree revealInTree,
                           BreadcrumbsList getBreadcrumbsList, OpenUrl openUrl, QWidget *parent = nullptr);

    QSize sizeHint() const override;

    // How a profile's status shows: its badge label and colour, and whether
    // the browser icon is drawn in greyscale.
    struct StatusStyle {
        QString label;
        QColor colour;
        bool greyscale = false;
    };
    static StatusStyle statusStyle(AppViewModel::NodeSyncStatus status, const QPalette &palette);
    // The configurations in the order of their rows: by browser name, exact
    // and stable.
    static std::vector<BrowserConfigPtr> sortedConfigs(std::vector<BrowserConfigPtr> configs);
    // The medium date and time of the user's locale and time zone.
    static QString dateText(const QDateTime &time);

private:
    QWidget *makeHeader(QWidget *parent);
    QWidget *makeLocation(const std::vector<BookmarkNodePtr> &ancestors, QWidget *parent);
    QWidget *makeTargetUrl(QWidget *parent);
    QWidget *makeMetadata(QWidget *parent);
    QWidget *makeSynchronization(QWidget *parent);
    QWidget *makeSyncRow(const BrowserConfig &config, QWidget *parent);

    BookmarkNodePtr m_node;
    std::vector<BrowserConfigPtr> m_configs;
    const AppViewModel &m_viewModel;
    RevealInTree m_revealInTree;
    OpenUrl m_openUrl;
};

} // namespace plovermantle
