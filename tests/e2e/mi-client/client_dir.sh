# Where scripts/install-deps installs the pinned MI client and the tests find
# it: outside the checkout, so the client's files never mix with ours.
mi_client_dir="${VORNALE_MI_CLIENT_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/vornale/mi-client}"
