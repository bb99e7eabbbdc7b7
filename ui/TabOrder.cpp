#include "ui/TabOrder.h"

#include <QWidget>
#include <algorithm>

namespace ui {

namespace {

bool TakesTab(const QWidget* w) {
    return (w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && !w->isWindow() && !w->focusProxy();
}

// True when one of w's ancestors below page takes the keyboard itself (w is a part of it).
bool InsideAControl(const QWidget* w, const QWidget* page) {
    for (const QWidget* p = w->parentWidget(); p && p != page; p = p->parentWidget())
        if (TakesTab(p)) return true;
    return false;
}

}  // namespace

std::vector<QWidget*> ReadingOrder(QWidget* page) {
    struct Placed {
        QWidget* widget;
        QRect rect;  // in the page's coordinates
    };
    std::vector<Placed> placed;
    for (QWidget* w : page->findChildren<QWidget*>()) {
        if (!TakesTab(w) || InsideAControl(w, page)) continue;
        placed.push_back({w, QRect(w->mapTo(page, QPoint(0, 0)), w->size())});
    }
    std::stable_sort(placed.begin(), placed.end(), [](const Placed& a, const Placed& b) {
        return a.rect.center().y() < b.rect.center().y();
    });
    // Rows: a control joins the row of the first control above it whose height holds its middle.
    std::vector<QWidget*> order;
    for (size_t first = 0; first < placed.size();) {
        size_t end = first + 1;
        while (end < placed.size() && placed[end].rect.center().y() <= placed[first].rect.bottom())
            ++end;
        std::stable_sort(placed.begin() + first, placed.begin() + end,
                         [](const Placed& a, const Placed& b) { return a.rect.left() < b.rect.left(); });
        for (size_t i = first; i < end; ++i)
            order.push_back(placed[i].widget);
        first = end;
    }
    return order;
}

void ArrangeTabOrder(const std::vector<QWidget*>& pages, const std::vector<QWidget*>& after) {
    std::vector<QWidget*> chain;
    for (QWidget* page : pages) {
        const std::vector<QWidget*> order = ReadingOrder(page);
        chain.insert(chain.end(), order.begin(), order.end());
    }
    chain.insert(chain.end(), after.begin(), after.end());
    for (size_t i = 1; i < chain.size(); ++i)
        QWidget::setTabOrder(chain[i - 1], chain[i]);
}

}  // namespace ui
