namespace daza {
namespace platform_placeholder {
int unused = 0;
}
}  // namespace daza
