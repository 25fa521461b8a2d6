// Takes docs/property-inspector.png: the unit-status key's inspector as the
// user sees it in Stream Deck's pane. Run by hand after changing the page:
//   node tests/inspector/screenshot.mjs [output.png]
import { fileURLToPath } from 'node:url';
import { actionInfo, launchBrowser, openInspector } from './inspector_page.mjs';

const output = process.argv[2] ??
  fileURLToPath(new URL('../../docs/property-inspector.png', import.meta.url));

// Stream Deck's inspector pane is about this wide.
const browser = await launchBrowser({ width: 360, height: 200 });
try {
  const session = await openInspector(browser, actionInfo('com.varek.cad.unit-status', { status: 'en_route' }));
  try {
    await session.host.message(0);
    const height = await session.page.locator('main').evaluate((main) => Math.ceil(main.getBoundingClientRect().height));
    await session.page.screenshot({ path: output, clip: { x: 0, y: 0, width: 360, height } });
    console.log(`wrote ${output} (360 x ${height})`);
  } finally {
    await session.close();
  }
} finally {
  await browser.close();
}
