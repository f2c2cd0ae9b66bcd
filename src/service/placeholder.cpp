namespace daza {
namespace service_placeholder {
int unused = 0;
}
}  // namespace daza
