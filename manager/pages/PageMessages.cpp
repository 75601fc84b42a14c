/*
 * Passes a page's message id, owner window and box type to ShowMessageById.
 */
#include "manager/pages/PageMessages.h"

#include "manager/core/ClientUtility.h"

int ShowPageMessage(HWND owner, UINT id, UINT type) {
    return ShowMessageById(owner, id, type);
}
