/* Result codes of the client library and the connection states it reports. Plain C, so that the
 * exported interface can include it.
 *
 * 0 is success (also the server's result for success). The library's own failures are the
 * QELNET_ERR_* codes; any other negative value is the server's result passed through unchanged
 * (SRV_ERR_* names those the management client knows). */
#pragma once

#define QELNET_OK 0
#define QELNET_ERR_NOT_INITIALISED (-1) /* also: a reply without an ErrCode */
#define QELNET_ERR_TIMEOUT (-6)         /* the wait ended without its reply */
#define QELNET_ERR_NO_MEMORY (-7)
#define QELNET_ERR_SEND (-8) /* not connected, or the request was not sent whole */
#define QELNET_ERR_NULL_ARG (-11)
#define QELNET_ERR_FILE_OPEN (-14)
#define QELNET_ERR_LOGIN_TIMEOUT (-35)
#define QELNET_ERR_NULL_DEVID (-53)
#define QELNET_ERR_NO_TASK (-201)
#define QELNET_ERR_BAD_HANDLE (-400)
#define QELNET_ERR_NO_RESULT (-1000) /* a wait ended by a reply that did not fill the result */

#define SRV_ERR_CONNECT_TIMEOUT (-4)
#define SRV_ERR_EXISTS (-31)
#define SRV_ERR_NO_SUCH_USER (-32)
#define SRV_ERR_LOGIN_LIMIT (-34)
#define SRV_ERR_BAD_PASSWORD (-38)
#define SRV_ERR_DEPART_EXISTS (-41)
#define SRV_ERR_DEVICE_EXISTS (-51)
#define SRV_ERR_ROLE_EXISTS (-71)

/* CliConState: passed to the connection-state callback. */
#define CONSTATE_LOGGED_IN 1
#define CONSTATE_DISCONNECTED 2
#define CONSTATE_RECONNECTING 3
#define CONSTATE_CONNECT_FAILED 4
