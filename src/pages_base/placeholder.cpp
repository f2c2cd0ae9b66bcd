namespace daza {
namespace pages_base_placeholder {
int unused = 0;
}
}  // namespace daza
