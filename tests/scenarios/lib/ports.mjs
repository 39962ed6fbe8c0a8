// A free loopback TCP port, for a server a test starts that cannot be told
// to listen on port 0 and report the port it got.
import { createServer } from 'node:net'

export function freePort () {
  return new Promise((resolve, reject) => {
    const server = createServer()
    server.once('error', reject)
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address()
      server.close(() => resolve(port))
    })
  })
}
