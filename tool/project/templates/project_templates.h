// The texts that `new` writes into a driver project, and the filling of a driver name and of
// the numbered fields into them. Every text stands here byte for byte as it is written.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace zarn::project {

// The texts stay exactly as written, long lines included.
// clang-format off

// --- Texts with numbered fields: each "{}" is filled once, in order, by fill_fields ---

/// zarn-driver.toml. Fields: the driver name, the class text, the match comment, the match line,
/// the config text (after replace_name).
inline constexpr std::string_view MANIFEST_TEMPLATE =
    "schema = 1\n\n[driver]\nname = \"{}\"\nversion = \"0.1.0\"\nclass = \"{}\"\ndescription = \"\"\n\n{}\n[[match]]\n{}\n\n# Settings handed to the driver (Context::config).\n[config]\n{}";

/// Cargo.toml. Fields: the driver name, the SDK directory (inside a TOML basic string).
inline constexpr std::string_view CARGO_TOML_TEMPLATE = R"tpl([package]
name = "{}"
version = "0.1.0"
edition = "2024"

[dependencies]
zarn-driver-sdk = { path = "{}" }
serde = { version = "1", features = ["derive"] }
tokio = { version = "1", features = ["time"] }

# A standalone project, not part of an enclosing workspace.
[workspace]
)tpl";

/// The match lines; the outer braces are text, each "{}" an ID in the form of hex_id.
inline constexpr std::string_view HID_MATCH_FORMAT = "hid = { vendor = {}, product = {} }";
inline constexpr std::string_view USB_MATCH_FORMAT = "usb = { vendor = {}, product = {} }";
inline constexpr std::string_view PCI_MATCH_FORMAT = "pci = { vendor = {}, device = {} }";
inline constexpr std::string_view VIRTUAL_MATCH_LINE = "virtual = true";

// --- Fixed texts ---

/// The comments above each kind of match line (no line end after the last line).
inline constexpr std::string_view HID_MATCH_COMMENT =
    "# The HID device this driver takes (vendor/product IDs: `lsusb`, or\n# /sys/class/hidraw/*/device/uevent).";
inline constexpr std::string_view USB_MATCH_COMMENT =
    "# The USB device this driver takes (`lsusb`). Add interface_class = 0xNN\n# to bind one interface only.";
inline constexpr std::string_view PCI_MATCH_COMMENT =
    "# The PCI device this driver takes (`lspci -nn`). zarn-driverd only takes it\n# when no kernel driver owns it.";
inline constexpr std::string_view VIRTUAL_MATCH_COMMENT =
    "# No hardware of its own: zarn-driverd starts it once at boot.";

/// .gitignore
inline constexpr std::string_view GITIGNORE_TEXT = "/target\n";

// --- Texts with the name marker, filled by replace_name; their braces are plain text ---

/// The marker that replace_name replaces by the driver name.
inline constexpr std::string_view NAME_MARKER = "{{name}}";

/// The [config] settings of the sensor, network and block classes.
inline constexpr std::string_view SENSOR_CONFIG = "path = \"/run/{{name}}/value\"\ninterval_ms = 2000\n";
inline constexpr std::string_view NETWORK_CONFIG = "ifname = \"znet%d\"\n";
inline constexpr std::string_view BLOCK_CONFIG = "size_mib = 16\n";

// The driver sources (src/main.rs): USB and PCI by matcher, the other four by class.

inline constexpr std::string_view USB_SOURCE = R"tpl(// {{name}}: a Zarn USB driver.
//
// zarn-driverd starts this driver with the device's usbfs node. probe()
// opens the device and claims interface 0 (detaching any kernel driver from
// that interface); run() reads its interrupt IN endpoint. Hand what the
// device produces to the sink of this driver's class. Build it with
// `zarn-driver build`, package it with `zarn-driver package`.

use zarn_driver::hw::usb::{self, UsbInterface};
use zarn_driver::prelude::*;
use zarn_driver::tracing;

/// TODO: your device's interface and endpoint (`lsusb -v`).
const INTERFACE: u8 = 0;
const ENDPOINT_IN: u8 = 0x81;

struct ThisDriver {
    iface: UsbInterface,
}

impl Driver for ThisDriver {
    async fn probe(ctx: &mut Context) -> Result<Self> {
        let info = usb::from_node(ctx.require_device()?)?;
        tracing::info!(
            vendor = %format!("{:04x}", info.vendor),
            product = %format!("{:04x}", info.product),
            name = info.product_name.as_deref().unwrap_or("?"),
            "USB device found"
        );
        let iface = info.open()?.claim(INTERFACE)?;
        Ok(Self { iface })
    }

    async fn run(&mut self, _ctx: &mut Context) -> Result<()> {
        loop {
            // An unplugged device makes this fail; the runtime then exits
            // and zarn-driverd doesn't restart it.
            let data = self.iface.interrupt_in(ENDPOINT_IN, 64).await?;
            // TODO: decode the data and hand it to your sink.
            tracing::debug!(bytes = data.len(), "interrupt IN");
        }
    }
}

fn main() -> std::process::ExitCode {
    zarn_driver::run::<ThisDriver>()
}
)tpl";

inline constexpr std::string_view PCI_SOURCE = R"tpl(// {{name}}: a Zarn PCI driver.
//
// zarn-driverd binds the matching PCI device to vfio-pci (or uio_pci_generic
// without an IOMMU) and starts this driver with its address. probe() maps
// BAR 0 and sets up interrupts; run() handles them. Hand what the device
// produces to the sink of this driver's class (see sdk/drivers/edu-disk for
// a PCI block driver). Build it with `zarn-driver build`, package it with
// `zarn-driver package`.

use zarn_driver::hw::pci::{Bar, Irq, IrqMode, PciDevice};
use zarn_driver::prelude::*;
use zarn_driver::tracing;

struct ThisDriver {
    _dev: PciDevice,
    regs: Bar,
    irq: Irq,
}

impl Driver for ThisDriver {
    async fn probe(ctx: &mut Context) -> Result<Self> {
        let dev = PciDevice::open(ctx.require_device()?)?;
        let regs = dev.bar(0)?;
        let irq = dev.irq(IrqMode::Auto)?;
        tracing::info!(
            pci = dev.address(),
            backend = ?dev.backend(),
            interrupts = ?irq.kind(),
            bar0 = regs.len(),
            "device ready"
        );
        // TODO: check the device's ID registers, reset it, and for DMA
        // allocate buffers with dev.dma_alloc() (needs VFIO).
        Ok(Self { _dev: dev, regs, irq })
    }

    async fn run(&mut self, _ctx: &mut Context) -> Result<()> {
        loop {
            let n = self.irq.wait().await?;
            // TODO: read the device's interrupt status and acknowledge it.
            let status = self.regs.read32(0)?;
            tracing::debug!(interrupts = n, status, "interrupt");
            self.irq.unmask()?; // INTx only; a no-op for MSI
        }
    }
}

fn main() -> std::process::ExitCode {
    zarn_driver::run::<ThisDriver>()
}
)tpl";

inline constexpr std::string_view INPUT_SOURCE = R"tpl(// {{name}}: a Zarn input driver.
//
// probe() opens the device it was started for and creates a virtual input
// device; run() turns the device's reports into key events. Build it with
// `zarn-driver build`, package it with `zarn-driver package`.

use zarn_driver::hw::hid::HidDevice;
use zarn_driver::keys;
use zarn_driver::prelude::*;
use zarn_driver::sink::input::VirtualInput;

struct ThisDriver {
    dev: HidDevice,
    out: VirtualInput,
}

impl Driver for ThisDriver {
    async fn probe(ctx: &mut Context) -> Result<Self> {
        let dev = HidDevice::open(ctx.require_device()?)?;
        let out = VirtualInput::builder(format!("{} ({{name}})", dev.info().name))
            .keys(&[keys::KEY_A])
            .build()?;
        Ok(Self { dev, out })
    }

    async fn run(&mut self, _ctx: &mut Context) -> Result<()> {
        let mut buf = [0u8; 64];
        loop {
            let n = self.dev.read_report(&mut buf).await?;
            // TODO: decode the report. This placeholder taps A for every report.
            if n > 0 {
                self.out.tap(keys::KEY_A)?;
            }
        }
    }
}

fn main() -> std::process::ExitCode {
    zarn_driver::run::<ThisDriver>()
}
)tpl";

inline constexpr std::string_view SENSOR_SOURCE = R"tpl(// {{name}}: a Zarn sensor driver.
//
// probe() registers the sensor on ror.ivadev.Azudozi; run() publishes a
// reading whenever it changes. This template reads a number from a file
// ([config] path); replace read() with your device. Build it with
// `zarn-driver build`, package it with `zarn-driver package`.

use zarn_driver::prelude::*;
use zarn_driver::sink::sensor::{Kind, Sensor, SensorBus};
use zarn_driver::tracing;
use serde::Deserialize;
use std::time::Duration;

#[derive(Deserialize)]
struct Config {
    /// Where the reading comes from (a number in a text file).
    path: std::path::PathBuf,
    #[serde(default = "default_interval")]
    interval_ms: u64,
}

fn default_interval() -> u64 {
    2000
}

struct ThisDriver {
    sensor: Sensor,
    cfg: Config,
    last: Option<f64>,
}

impl ThisDriver {
    // TODO: read your device here.
    fn read(&self) -> Option<f64> {
        std::fs::read_to_string(&self.cfg.path).ok()?.trim().parse().ok()
    }
}

impl Driver for ThisDriver {
    async fn probe(ctx: &mut Context) -> Result<Self> {
        let cfg: Config = ctx.config()?;
        let bus = SensorBus::connect().await?;
        // The id is local to this driver; readers see "{{name}}/main".
        let sensor = bus.register("main", "{{name}}", Kind::Temperature).await?;
        tracing::info!(source = %cfg.path.display(), "sensor registered");
        Ok(Self { sensor, cfg, last: None })
    }

    async fn run(&mut self, _ctx: &mut Context) -> Result<()> {
        let mut tick = tokio::time::interval(Duration::from_millis(self.cfg.interval_ms.max(100)));
        loop {
            tick.tick().await;
            let Some(v) = self.read() else { continue };
            if self.last != Some(v) {
                self.sensor.publish(v).await?;
                self.last = Some(v);
            }
        }
    }
}

fn main() -> std::process::ExitCode {
    zarn_driver::run::<ThisDriver>()
}
)tpl";

inline constexpr std::string_view NETWORK_SOURCE = R"tpl(// {{name}}: a Zarn network driver.
//
// probe() creates a TAP interface; run() moves Ethernet frames between it
// and your device. This template has no device yet: it reports the link as
// down and drops what the system sends. Build it with `zarn-driver build`,
// package it with `zarn-driver package`.

use zarn_driver::prelude::*;
use zarn_driver::sink::net::Tap;
use zarn_driver::tracing;
use serde::Deserialize;

#[derive(Deserialize)]
struct Config {
    #[serde(default = "default_ifname")]
    ifname: String,
}

fn default_ifname() -> String {
    "znet%d".into()
}

struct ThisDriver {
    tap: Tap,
}

impl Driver for ThisDriver {
    async fn probe(ctx: &mut Context) -> Result<Self> {
        let cfg: Config = ctx.config()?;
        let tap = Tap::builder().name(&cfg.ifname).build()?;
        // TODO: turn the carrier on when your device's link is up.
        tap.set_carrier(false)?;
        tracing::info!(interface = tap.name(), "interface ready");
        Ok(Self { tap })
    }

    async fn run(&mut self, _ctx: &mut Context) -> Result<()> {
        let mut frame = vec![0u8; self.tap.frame_size()];
        loop {
            // TODO: also select! on frames from your device and pass them to
            // self.tap.send().
            let n = self.tap.recv(&mut frame).await?;
            tracing::debug!(bytes = n, "frame from the system (dropped: no device yet)");
        }
    }
}

fn main() -> std::process::ExitCode {
    zarn_driver::run::<ThisDriver>()
}
)tpl";

inline constexpr std::string_view BLOCK_SOURCE = R"tpl(// {{name}}: a Zarn block driver.
//
// probe() creates a disk at /dev/ublkbN served by Storage; the SDK calls
// its read/write/flush on a dedicated thread. This template keeps the data
// in memory; replace Storage with your device. Build it with
// `zarn-driver build`, package it with `zarn-driver package`.

use zarn_driver::prelude::*;
use zarn_driver::sink::block::{BlockDevice, BlockHandler};
use zarn_driver::tracing;
use serde::Deserialize;
use std::io;

#[derive(Deserialize)]
struct Config {
    #[serde(default = "default_size")]
    size_mib: u64,
}

fn default_size() -> u64 {
    16
}

// TODO: talk to your device here. Offsets and lengths are bytes, always
// inside the disk.
struct Storage {
    data: Vec<u8>,
}

impl BlockHandler for Storage {
    fn read(&mut self, offset: u64, buf: &mut [u8]) -> io::Result<()> {
        let o = offset as usize;
        buf.copy_from_slice(&self.data[o..o + buf.len()]);
        Ok(())
    }

    fn write(&mut self, offset: u64, buf: &[u8]) -> io::Result<()> {
        let o = offset as usize;
        self.data[o..o + buf.len()].copy_from_slice(buf);
        Ok(())
    }
}

struct ThisDriver {
    disk: BlockDevice,
}

impl Driver for ThisDriver {
    async fn probe(ctx: &mut Context) -> Result<Self> {
        let cfg: Config = ctx.config()?;
        let size = cfg.size_mib.max(1) << 20;
        let disk = BlockDevice::builder().size(size).build(Storage { data: vec![0; size as usize] })?;
        tracing::info!(device = %disk.path().display(), "disk ready");
        Ok(Self { disk })
    }

    async fn run(&mut self, _ctx: &mut Context) -> Result<()> {
        self.disk.wait().await
    }
}

fn main() -> std::process::ExitCode {
    zarn_driver::run::<ThisDriver>()
}
)tpl";

// clang-format on

// --- Filling ---

/// The text with every "{{name}}" replaced by the name, scanning on behind each replaced marker
/// (the inserted name is never scanned again). Nothing is escaped.
std::string replace_name(std::string_view text, std::string_view name);

/// The format with its "{}" fields filled by the values in order, the values never scanned.
std::string fill_fields(std::string_view format, std::initializer_list<std::string_view> values);

/// "0x" and exactly four lower-case hexadecimal digits: 1 gives 0x0001.
std::string hex_id(std::uint16_t id);

/// The match lines of the three formats with their two IDs filled in.
std::string hid_match_line(std::uint16_t vendor, std::uint16_t product);
std::string usb_match_line(std::uint16_t vendor, std::uint16_t product);
std::string pci_match_line(std::uint16_t vendor, std::uint16_t device);

/// MANIFEST_TEMPLATE filled; name and class go in as they are, without escaping.
std::string manifest_text(std::string_view name, std::string_view class_text,
                          std::string_view match_comment, std::string_view match_line,
                          std::string_view config);

/// The body of a TOML basic string holding the text: `"` and `\` get a backslash, control
/// characters become TOML escapes, everything else stays as it is.
std::string toml_basic_string_body(std::string_view text);

/// CARGO_TOML_TEMPLATE filled with the name and the SDK directory (path bytes shown as lossy
/// UTF-8 and written as a TOML basic string, so an ordinary path stands there byte for byte).
std::string cargo_toml_text(std::string_view name, std::string_view sdk_dir);

}  // namespace zarn::project
