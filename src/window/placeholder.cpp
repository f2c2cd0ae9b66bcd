namespace daza {
namespace window_placeholder {
int unused = 0;
}
}  // namespace daza
