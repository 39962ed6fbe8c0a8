// "join channel" into a channel locked to an image the user just made, with
// the index's one-output route failing all along, so the image's status comes
// from WhatsOnChain's spent route, under generated odd answers of every route
// it reads: a
// seeded sample of the rows (lib/mutation/README.md says how they are made and
// how to rerun a seed).
import { sampledRowsTest } from './lib/mutation/sample_test.mjs'
import { COMMANDS } from './lib/mutation/commands/index.mjs'

sampledRowsTest(COMMANDS.created_image_spent, { sample: 10 })
