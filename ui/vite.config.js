import { readFileSync } from "node:fs";
import { defineConfig } from "vite";

// The not-found page is served under two names with one content; it is written once, in
// public/404.html, and copied to the second name in the build output.
const notFoundCopy = {
  name: "zarilon-not-found-copy",
  generateBundle() {
    this.emitFile({
      type: "asset",
      fileName: "_not-found.html",
      source: readFileSync(new URL("./public/404.html", import.meta.url)),
    });
  },
};

// The output folder comes from the program's build (ZARILON_UI_OUT_DIR) so the source tree
// stays clean; the site host is the same build setting the native link test uses, and the
// application identifier names the data folder that the page points people to.
export default defineConfig({
  base: "/",
  plugins: [notFoundCopy],
  define: {
    __SITE_HOST__: JSON.stringify(process.env.ZARILON_SITE_HOST || "velmora.ru"),
    __APP_ID__: JSON.stringify(process.env.ZARILON_APP_ID || "ru.velmora.zarilon"),
    __APP_VERSION__: JSON.stringify(process.env.npm_package_version || "0.0.4"),
  },
  build: {
    outDir: process.env.ZARILON_UI_OUT_DIR || "dist",
    emptyOutDir: true,
    target: "es2020",
    // Every asset stays a file of its own: the program serves them from its table.
    assetsInlineLimit: 0,
    modulePreload: { polyfill: false },
    reportCompressedSize: false,
  },
});
