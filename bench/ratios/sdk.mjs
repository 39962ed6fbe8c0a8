// @bsv/sdk as the fake network installs it (tests/fakenet/node_modules).
const url = new URL('../../tests/fakenet/node_modules/@bsv/sdk/dist/esm/mod.js', import.meta.url)
export const sdk = await import(url.href)
