#pragma once

#include "state/PendingChanges.h"
#include "views/RoundedPanel.h"

#include <QStringList>

namespace plovermantle {

// The small grey badge beside a profile's toggle: "+n" additions in green,
// "~n" updates in yellow and "-n" deletions in red, each only when above zero.
class PendingBadge : public RoundedPanel {
    Q_OBJECT
public:
    explicit PendingBadge(const PendingChanges &changes, QWidget *parent = nullptr);

    // The texts shown, in order.
    QStringList texts() const;
};

} // namespace plovermantle
