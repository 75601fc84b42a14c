// The folder dialog's tree: a QTreeView over the file system model, through a filter that keeps
// the root, the folders below it and the chain of folders above it (the view starts below that
// chain, at the root's parent, so the root is the only top item).

#include "FolderTreeControl.h"

#include <QDir>
#include <QFileInfo>
#include <QHeaderView>

namespace plat::qt {

bool IsWithinFolder(const QString& path, const QString& root) {
    if (root == QLatin1String("/"))
        return path.startsWith(QLatin1Char('/'));
    // Equality is tested first, so a path that starts with the root is longer and at() stays in
    // range. The separator keeps siblings out: /home/ab is not within /home/a.
    return path == root || (path.startsWith(root) && path.at(root.size()) == QLatin1Char('/'));
}

bool IsBelowLink(const QString& path, const QString& root) {
    // Climbs from the parent of the path: for /a/b/c under /a it tests /a/b and stops at /a. The
    // path itself is not tested, so a link can still be listed; for the root itself the loop never
    // runs.
    for (QString folder = QFileInfo(path).path(); folder != root && IsWithinFolder(folder, root);
         folder = QFileInfo(folder).path()) {
        if (QFileInfo(folder).isSymLink())
            return true;
    }
    return false;
}

bool FolderTreeControl::RootFilter::IsLink(const QModelIndex& index) const {
    return index.isValid() && QFileInfo(m_tree.m_model.filePath(mapToSource(index))).isSymLink();
}

bool FolderTreeControl::RootFilter::hasChildren(const QModelIndex& parent) const {
    // A link reports no children, so the view has nothing to expand; canFetchMore refuses it as
    // well, so its target is not read through this filter.
    return !IsLink(parent) && QSortFilterProxyModel::hasChildren(parent);
}

bool FolderTreeControl::RootFilter::canFetchMore(const QModelIndex& parent) const {
    return !IsLink(parent) && QSortFilterProxyModel::canFetchMore(parent);
}

bool FolderTreeControl::RootFilter::filterAcceptsRow(int row,
                                                     const QModelIndex& sourceParent) const {
    const QModelIndex index = m_tree.m_model.index(row, 0, sourceParent);
    if (!m_tree.m_model.isDir(index))
        return false;
    const QString path = m_tree.m_model.filePath(index);
    const QString& root = m_tree.m_root;
    // The arguments are swapped on purpose: with root /home/a this accepts /home and /home/a,
    // while /etc falls through and is refused.
    if (IsWithinFolder(root, path))
        return true; // the root or a folder above it
    return IsWithinFolder(path, root) && !IsBelowLink(path, root);
}

FolderTreeControl::FolderTreeControl(HWND hwnd) : ControlAdapter(hwnd) {
    m_model.setFilter(QDir::Dirs | QDir::NoDotAndDotDot);
    m_model.setReadOnly(true);
    m_filter.setSourceModel(&m_model);
    // A refused row hides all that is under it, so filterAcceptsRow has to accept the folders
    // above the root itself.
    m_filter.setRecursiveFilteringEnabled(false);
    m_view.setModel(&m_filter);
    m_view.setHeaderHidden(true);
    for (int column = 1; column < m_model.columnCount(); ++column)
        m_view.hideColumn(column);
    m_view.setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view.setSelectionMode(QAbstractItemView::SingleSelection);
    m_view.setSortingEnabled(true);
    m_view.sortByColumn(0, Qt::AscendingOrder);
    // Connected after setModel, which gives the view a new selection model.
    QObject::connect(m_view.selectionModel(), &QItemSelectionModel::currentChanged, [this] {
        NMHDR header{nullptr, 0, TVN_SELCHANGEDW};
        Notify(&header);
    });
    SetRoot(QString());
}

void FolderTreeControl::SetRoot(const QString& root) {
    const QString canonical = QFileInfo(root).canonicalFilePath();
    // A path that does not exist has an empty canonical path and falls back to "/", as does one
    // that is no folder.
    m_root = canonical.isEmpty() || !QFileInfo(canonical).isDir() ? QStringLiteral("/") : canonical;
    m_model.setRootPath(m_root);
    // The filter reads m_root, so the new root must be set before the rows are judged again, and
    // both come before any index is mapped.
    m_filter.invalidate();
    const QModelIndex above =
        m_root == QLatin1String("/") ? QModelIndex() : m_model.index(QFileInfo(m_root).path());
    m_view.setRootIndex(m_filter.mapFromSource(above));
    Select(m_root);
    m_view.expand(m_view.currentIndex());
}

bool FolderTreeControl::Select(const QString& path) {
    const QString clean = QDir::cleanPath(path);
    // Only a folder is looked up: the model shows any path it is asked for.
    if (!IsWithinFolder(clean, m_root) || IsBelowLink(clean, m_root) || !QFileInfo(clean).isDir())
        return false;
    const QModelIndex index = m_filter.mapFromSource(m_model.index(clean));
    if (!index.isValid())
        return false;
    // A change of the current item sends TVN_SELCHANGEDW before this returns, so the dialog's
    // handler runs inside Select.
    m_view.setCurrentIndex(index);
    m_view.scrollTo(index);
    return true;
}

void FolderTreeControl::ClearSelection() {
    // Drops the current index as well as the selection, so Selected turns empty and the dialog is
    // notified.
    m_view.selectionModel()->clear();
}

QString FolderTreeControl::Selected() const {
    const QModelIndex index = m_view.currentIndex();
    // The view's indexes belong to the filter and must be mapped back before the model can name
    // the path.
    return index.isValid() ? m_model.filePath(m_filter.mapToSource(index)) : QString();
}

std::unique_ptr<ControlAdapter> MakeFolderTree(HWND hwnd, DWORD) {
    return std::make_unique<FolderTreeControl>(hwnd);
}

} // namespace plat::qt
