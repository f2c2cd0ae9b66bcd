namespace daza {
namespace vpn_placeholder {
int unused = 0;
}
}  // namespace daza
