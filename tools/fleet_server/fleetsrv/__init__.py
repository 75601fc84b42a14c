"""Fleet-server stand-in: a loopback test peer for the client SDK and the management client."""
